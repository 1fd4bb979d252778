/*
 * Keeps calls in the order they were added and answers questions by scanning them.
 */
#include "platform/CallLog.h"

namespace platform {

void CallLog::add(const std::string& op, std::vector<std::string> args) {
    calls_.push_back(RecordedCall{op, std::move(args)});
}

std::vector<std::string> CallLog::ops() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const RecordedCall& c : calls_) out.push_back(c.op);
    return out;
}

size_t CallLog::count(const std::string& op) const {
    size_t n = 0;
    for (const RecordedCall& c : calls_)
        if (c.op == op) ++n;
    return n;
}

const RecordedCall* CallLog::last(const std::string& op) const {
    // Searches from the newest back. The pointer refers into the vector, so a later add or clear
    // can invalidate it.
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->op == op) return &*it;
    return nullptr;
}

}  // namespace platform
