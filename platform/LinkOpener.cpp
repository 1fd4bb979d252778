/*
 * Checks a link, turns it into the address to open, then either records that address or hands it
 * to an external program. open calls check first and goes on only with the address it returns, so
 * a market link reaches the program as a web address. In a headless run the address goes to a list
 * in memory, guarded by one mutex, and to a file; otherwise launchDetached forks twice and execs
 * the configured opener. A pipe carries an exec failure back, so the caller learns whether the
 * program started, not whether it showed the link.
 */
#include "platform/LinkOpener.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/Log.h"
#include "platform/Config.h"
#include "platform/TextUtil.h"

namespace platform {
namespace {

std::mutex& recordMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& recorded() {
    static std::vector<std::string> links;
    return links;
}

// The cast to unsigned char matters: tolower is undefined for the negative values a plain char can
// hold.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The program's full path: as given when it names a path, else the first executable on PATH.
std::string resolveProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a last empty entry count: for "/bin:" start becomes 5, the size, and the empty
    // name means the current directory. The next start, 6, ends the loop.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        std::string candidate = dir + "/" + program;
        struct stat st {};
        // Directories can carry the execute permission too, so the regular-file test is needed
        // beside access.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

}  // namespace

LinkOpener::Check LinkOpener::check(const std::string& link, const std::string& storeWebUrl) {
    Check result;
    if (link.empty()) {
        result.reason = "the link is empty";
        return result;
    }
    // Bytes from 0x80 up pass, so UTF-8 text is allowed. A newline is refused, which keeps a link
    // from spreading over several lines of the record file.
    for (unsigned char c : link) {
        if (c < 0x20 || c == 0x7f) {
            result.reason = "the link holds control characters";
            return result;
        }
    }
    size_t colon = link.find(':');
    std::string scheme = colon == std::string::npos ? "" : lower(link.substr(0, colon));
    std::string rest = colon == std::string::npos ? "" : link.substr(colon + 1);

    if (scheme == "http" || scheme == "https") {
        if (rest.rfind("//", 0) != 0 || rest.size() <= 2) {
            result.reason = "the link names no host";
            return result;
        }
        result.allowed = true;
        result.address = link;
        return result;
    }
    if (scheme == "market") {
        // market://details?id=PACKAGE[&more] -> the store's web page for the package.
        const std::string prefix = "//details?";
        if (rest.rfind(prefix, 0) != 0 || rest.find("id=", prefix.size()) == std::string::npos) {
            result.reason = "only market://details?id=... links can be opened";
            return result;
        }
        result.allowed = true;
        result.address = storeWebUrl + "?" + rest.substr(prefix.size());
        return result;
    }
    result.reason = scheme.empty() ? "the link has no scheme" : "links of the scheme \"" + scheme + "\" are not opened";
    return result;
}

bool LinkOpener::open(const std::string& link) {
    const Config& config = Config::current();
    Check c = check(link, config.storeWebUrl);
    if (!c.allowed) {
        engine::log("host: refused to open link \"%s\": %s", link.c_str(), c.reason.c_str());
        return false;
    }
    if (config.headless) {
        {
            // The lock covers only the list and is released before the file is written.
            std::lock_guard<std::mutex> lock(recordMutex());
            recorded().push_back(c.address);
        }
        std::string line = c.address + "\n";
        std::string file = writablePath("opened-links.txt");
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ssize_t written = ::write(fd, line.data(), line.size());
            (void)written;
            ::close(fd);
        }
        engine::log("host: open link %s (recorded: headless run)", c.address.c_str());
        return true;
    }
    std::string error;
    if (!launchDetached(config.linkOpener, {c.address}, &error)) {
        engine::log("host: cannot open link %s: %s", c.address.c_str(), error.c_str());
        return false;
    }
    engine::log("host: opened link %s", c.address.c_str());
    return true;
}

bool LinkOpener::launchDetached(const std::string& program, const std::vector<std::string>& args,
                                std::string* error) {
    std::string path = resolveProgram(program);
    if (path.empty()) {
        if (error) *error = "program \"" + program + "\" not found";
        return false;
    }
    // Everything the children need is made before fork: after it, only async-signal-safe calls.
    std::vector<std::string> argvStrings;
    // argv[0] is the name as given; execv gets the resolved path separately.
    argvStrings.push_back(program);
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into argvStrings, so that vector must not change from here on.
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);

    // The grandchild reports a failed exec through this pipe; a successful exec closes it.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        if (error) *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        if (error) *error = std::string("fork: ") + std::strerror(errno);
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        // The middle child forks the program and exits at once, so the program is adopted by
        // init and the game never has to reap it.
        pid_t grandchild = ::fork();
        // _exit skips exit handlers and stdio flushing, which belong to the game and must not run
        // in this copy. Status 1 tells the parent that the second fork failed.
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        ::setsid();
        int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            if (devnull > 2) ::close(devnull);
        }
        ::execv(path.c_str(), argv.data());
        // Reached only when execv failed; errno is saved before another call can change it.
        int err = errno;
        ssize_t n = ::write(report[1], &err, sizeof err);
        (void)n;
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int execError = 0;
    ssize_t got;
    // The parent has closed its own write end, without which this read would never see the end of
    // the pipe after a successful exec. Then 0 bytes arrive; a failed exec delivers one int.
    do {
        got = ::read(report[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    // Tested before the pipe's answer: if the second fork failed, nothing was written and `got` is
    // 0, just as after a successful exec.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (error) *error = "fork of the program failed";
        return false;
    }
    if (got == static_cast<ssize_t>(sizeof execError)) {
        if (error) *error = std::string("exec: ") + std::strerror(execError);
        return false;
    }
    return true;
}

// Returns a copy made under the lock, so the caller can read it while other links are recorded.
std::vector<std::string> LinkOpener::recordedLinks() {
    std::lock_guard<std::mutex> lock(recordMutex());
    return recorded();
}

void LinkOpener::clearRecordedLinks() {
    std::lock_guard<std::mutex> lock(recordMutex());
    recorded().clear();
}

}  // namespace platform
