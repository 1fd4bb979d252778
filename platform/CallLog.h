// A list of recorded calls, each an operation name with its arguments as text. The recording
// plug-in doubles and the recording host use it so that tests can check what the game asked for.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct RecordedCall {
    std::string op;
    std::vector<std::string> args;
};

class CallLog {
public:
    // Appends one call.
    void add(const std::string& op, std::vector<std::string> args = {});
    const std::vector<RecordedCall>& calls() const { return calls_; }
    // The operation names in call order (handy for order checks).
    std::vector<std::string> ops() const;
    // How many calls of `op` were made.
    size_t count(const std::string& op) const;
    // The latest call of `op`, or null.
    const RecordedCall* last(const std::string& op) const;
    void clear() { calls_.clear(); }

private:
    std::vector<RecordedCall> calls_;
};

}  // namespace platform
