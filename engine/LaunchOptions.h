// The command line as `--name value` pairs, kept whole (names the engine does not use, such as
// --backend or --notification, are there for platform and game code). A `--name` followed by
// another option or by nothing is a flag with an empty value.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace engine {

class LaunchOptions {
public:
    LaunchOptions() = default;
    LaunchOptions(int argc, const char* const* argv);
    // The options of the running process (set by the host before launch).
    static const LaunchOptions& current();
    static void setCurrent(const LaunchOptions& options);

    bool has(const std::string& name) const;
    // Names are given without the leading dashes.
    std::string get(const std::string& name, const std::string& fallback = "") const;
    // The value as an integer, or `fallback` when absent or not a number.
    long long getInt(const std::string& name, long long fallback) const;
    void set(const std::string& name, const std::string& value) { values_[name] = value; }
    const std::map<std::string, std::string>& all() const { return values_; }
    // Arguments that were not options (kept in order).
    const std::vector<std::string>& positional() const { return positional_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::string> positional_;
};

}  // namespace engine
