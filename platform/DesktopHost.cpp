/*
 * Answers the game's host calls on a desktop: network reachability, installed apps, links and
 * alerts. install binds a function to each method name in the HostBridge, and arguments that are
 * missing or of the wrong type fall back to defaults. Settings are read when a call comes, not at
 * installation. The reachability test splits the address, resolves the host and tries a TCP
 * connection, all against one deadline, while its caller waits.
 */
#include "platform/DesktopHost.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <thread>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "platform/AlertBox.h"
#include "platform/Config.h"
#include "platform/HostBridge.h"
#include "platform/LinkOpener.h"
#include "platform/TextUtil.h"

namespace platform {
namespace {

struct HostPort {
    std::string host;
    std::string port;
};

// Host and port of an http(s) address; false when it names none.
bool splitUrl(const std::string& url, HostPort* out) {
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) return false;
    std::string scheme = url.substr(0, schemeEnd);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    size_t start = schemeEnd + 3;
    size_t end = url.find_first_of("/?#", start);
    // The authority ends at the first /, ? or #. Everything up to its last @ is user information,
    // so "user@host:8443" gives host "host" and port "8443".
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host, port;
    // An IPv6 address stands in brackets because it has colons of its own: "[::1]:8080" gives
    // "::1" and "8080".
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
    } else {
        size_t colon = authority.rfind(':');
        // Without a colon this is substr(0, npos), the whole authority.
        host = authority.substr(0, colon);
        if (colon != std::string::npos) port = authority.substr(colon + 1);
    }
    if (host.empty()) return false;
    // Any scheme other than https gets port 80 here, not only http.
    if (port.empty()) port = scheme == "https" ? "443" : "80";
    out->host = host;
    out->port = port;
    return true;
}

// Looks up `hp` and gives up at `deadline`. A name lookup can hang for many seconds on a broken
// resolver, and the game asks from its main thread, so a name (not a numeric address) is looked up
// on a thread of its own that is left to finish alone once the caller stops waiting.
addrinfo* resolveBefore(const HostPort& hp, std::chrono::steady_clock::time_point deadline) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With these flags getaddrinfo only parses and sends no query, so it can run on the calling
    // thread. A host name fails here and goes on to the lookup thread.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &found) == 0) return found;

    // Shared by the caller and the detached thread; whichever lets go last releases it. finished
    // and abandoned change only under mutex and at most one of them gets set, so the result list
    // has one owner: the caller, or the thread, which then frees it.
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool abandoned = false;
        addrinfo* result = nullptr;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        // hp is captured by copy, since the thread may outlive the caller's object.
        std::thread([lookup, hp] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* result = nullptr;
            if (::getaddrinfo(hp.host.c_str(), hp.port.c_str(), &hints, &result) != 0) result = nullptr;
            std::lock_guard<std::mutex> lock(lookup->mutex);
            if (lookup->abandoned) {
                if (result) ::freeaddrinfo(result);
                return;
            }
            // A failed lookup also finishes, with a null result, so the caller need not wait for
            // the deadline.
            lookup->result = result;
            lookup->finished = true;
            lookup->done.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        engine::log("host: cannot start a name lookup for %s; reporting offline", hp.host.c_str());
        return nullptr;
    }
    std::unique_lock<std::mutex> lock(lookup->mutex);
    // The predicate covers spurious wake-ups and a lookup that finished before the wait began. The
    // lock is held again on return, so the thread cannot slip in between the timeout and setting
    // abandoned.
    if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
        lookup->abandoned = true;
        engine::log("host: looking up %s took too long; reporting offline", hp.host.c_str());
        return nullptr;
    }
    // The caller takes over the list and has to free it; null means the lookup failed.
    return lookup->result;
}

// A missing argument or one of another type reads as empty. The static keeps that reference valid
// after the return; otherwise the reference points into args and lasts only as long as they do.
const std::string& argText(const HostArgs& args, size_t i) {
    static const std::string empty;
    const std::string* s = i < args.size() ? std::get_if<std::string>(&args[i]) : nullptr;
    return s ? *s : empty;
}

}  // namespace

bool DesktopHost::canReach(const std::string& url, int timeoutMs) {
    HostPort hp;
    if (!splitUrl(url, &hp)) {
        engine::log("host: cannot tell the host of \"%s\"; reporting offline", url.c_str());
        return false;
    }
    // One deadline covers the lookup and all connection attempts: with 3000 ms and a lookup that
    // takes 1000, 2000 are left for connecting.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    addrinfo* found = resolveBefore(hp, deadline);
    if (!found) return false;
    bool reached = false;
    for (addrinfo* a = found; a && !reached; a = a->ai_next) {
        // Non-blocking, so connect returns at once and poll can bound the wait.
        int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        if (rc == 0) {
            reached = true;
        } else if (errno == EINPROGRESS) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLOUT, 0};
            // A negative timeout would make poll wait without limit, so the time left is tested
            // first.
            if (left.count() > 0 && ::poll(&p, 1, static_cast<int>(left.count())) == 1) {
                // poll also wakes for a refused connection, so SO_ERROR decides whether it was
                // made.
                int err = 0;
                socklen_t len = sizeof err;
                reached = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
            }
        }
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) break;
    }
    ::freeaddrinfo(found);
    return reached;
}

bool DesktopHost::isAppInstalled(const std::string& packageId) {
    std::string id = trim(packageId);
    if (id.empty()) return false;
    engine::FileUtils& files = engine::FileUtils::getInstance();
    // Read again on each call, so edits count without a restart. Each line holds one id; blank
    // lines and lines starting with # are skipped, and the match is exact, including case.
    std::string path = writablePath("installed-apps.txt");
    if (!files.fileExists(path)) return false;
    bool ok = false;
    std::istringstream lines(files.readText(path, &ok));
    if (!ok) {
        engine::log("host: cannot read %s; no app counts as installed", path.c_str());
        return false;
    }
    std::string line;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (!line.empty() && line[0] != '#' && line == id) return true;
    }
    return false;
}

namespace {

// Opens a page for a button of the game; when no opener can be started the player is told where
// the page is instead of seeing nothing happen. Refused links are only logged: they are not
// addresses to hand to a player.
void openOrTell(const std::string& link) {
    if (LinkOpener::open(link)) return;
    const LinkOpener::Check c = LinkOpener::check(link, Config::current().storeWebUrl);
    if (!c.allowed) return;
    AlertBox::show("The page could not be opened on this computer. You can visit it at:\n" + c.address,
                   "Information", "", true);
}

}  // namespace

// Has to run before code that calls these methods, such as DesktopFacebook::dialog with openLink.
// The lambdas capture nothing, so they depend on no DesktopHost object. In the JNI signatures Z is
// a boolean and V means no result.
void DesktopHost::install() {
    HostBridge& bridge = HostBridge::instance();
    const char* cls = kHostActivityClass;
    bridge.registerMethod(cls, "isInternetAvailable", "()Z",
                          [](const HostArgs&) -> HostResult { return canReach(Config::current().backendUrl); });
    bridge.registerMethod(cls, "isAppInstalled", "(Ljava/lang/String;)Z",
                          [](const HostArgs& a) -> HostResult { return isAppInstalled(argText(a, 0)); });
    bridge.registerMethod(cls, "openLink", "(Ljava/lang/String;)V", [](const HostArgs& a) -> HostResult {
        openOrTell(argText(a, 0));
        return {};
    });
    bridge.registerMethod(cls, "rateApp", "()V", [](const HostArgs&) -> HostResult {
        openOrTell(Config::current().storeUrl);
        return {};
    });
    bridge.registerMethod(cls, "showAlert", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Z)V",
                          [](const HostArgs& a) -> HostResult {
                              // A missing or non-boolean fourth argument counts as false.
                              const bool* flag = a.size() > 3 ? std::get_if<bool>(&a[3]) : nullptr;
                              AlertBox::show(argText(a, 0), argText(a, 1), argText(a, 2), flag && *flag);
                              return {};
                          });
}

}  // namespace platform
