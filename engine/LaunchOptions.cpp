/*
 * Splits the command line into named values and positional arguments, and reads them back as text
 * or integers. One process-wide instance holds the current options; setting it copies into the
 * same object, so references handed out earlier see the new content.
 */
#include "engine/LaunchOptions.h"

#include <cerrno>
#include <cstdlib>

namespace engine {
namespace {
LaunchOptions& currentOptions() {
    static LaunchOptions* options = new LaunchOptions();
    return *options;
}
}  // namespace

// With `--size=5 --debug --title Quiz x`, size is 5, debug is empty, title is Quiz and x is
// positional. A repeated name keeps its last value.
LaunchOptions::LaunchOptions(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i] ? argv[i] : "";
        if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
            std::string name = a.substr(2), value;
            size_t eq = name.find('=');
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            } else if (i + 1 < argc && argv[i + 1] && std::string(argv[i + 1]).compare(0, 2, "--") != 0) {
                value = argv[++i];
            }
            values_[name] = value;
        } else {
            positional_.push_back(a);
        }
    }
}

const LaunchOptions& LaunchOptions::current() { return currentOptions(); }

void LaunchOptions::setCurrent(const LaunchOptions& options) { currentOptions() = options; }

bool LaunchOptions::has(const std::string& name) const { return values_.count(name) != 0; }

std::string LaunchOptions::get(const std::string& name, const std::string& fallback) const {
    auto it = values_.find(name);
    return it == values_.end() ? fallback : it->second;
}

long long LaunchOptions::getInt(const std::string& name, long long fallback) const {
    auto it = values_.find(name);
    // An empty value needs this check, as strtoll would turn it into 0 without an error.
    if (it == values_.end() || it->second.empty()) return fallback;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(it->second.c_str(), &end, 10);
    // Overflow and trailing text, as in "12px", give the fallback.
    if (errno != 0 || !end || *end != '\0') return fallback;
    return v;
}

}  // namespace engine
