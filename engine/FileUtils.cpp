#include "engine/FileUtils.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/Log.h"

namespace engine {
namespace {

std::string withSlash(std::string dir) {
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir;
}

// A folder made absolute against the working folder. Paths built on the two folders must stay
// absolute: a relative one would read as a resource name and be looked up in the resource folder.
std::string absoluteFolder(const std::string& dir) {
    // An empty folder stays empty, which the two folder getters read as "not chosen yet".
    if (dir.empty() || dir[0] == '/') return withSlash(dir);
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) {
        log("FileUtils: cannot tell the working folder (%s); keeping \"%s\" as given", strerror(errno),
            dir.c_str());
        return withSlash(dir);
    }
    std::string base = withSlash(cwd);
    // Leading "./" pairs are dropped, so "./res" under /home/u becomes "/home/u/res/"; a leading
    // "../" is kept and left for the system to resolve.
    std::string rest = dir;
    while (rest.rfind("./", 0) == 0) rest.erase(0, 2);
    return withSlash(base + rest);
}

std::string executableDir() {
    char buf[PATH_MAX];
    // readlink adds no terminating NUL, so the string below is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string path(buf, static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    // The slash is kept: "/opt/x/bin/app" gives "/opt/x/bin/". An empty result makes the folders
    // built on it relative to the working folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string& appNameStorage() {
    static std::string name = "app";
    return name;
}

std::string defaultWritableDir() {
    const std::string& app = appNameStorage();
    const char* xdg = getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG convention asks, and HOME is tried next.
    if (xdg && xdg[0] == '/') return withSlash(xdg) + app + "/";
    const char* home = getenv("HOME");
    if (home && home[0]) return withSlash(home) + ".local/share/" + app + "/";
    // No home at all (a bare service account): keep the player's files beside the working folder.
    return app + "-data/";
}

std::string defaultStateDir() {
    const std::string& app = appNameStorage();
    const char* xdg = getenv("XDG_STATE_HOME");
    if (xdg && xdg[0] == '/') return withSlash(xdg) + app + "/";
    const char* home = getenv("HOME");
    if (home && home[0]) return withSlash(home) + ".local/state/" + app + "/";
    return defaultWritableDir();
}

// Compares whole components, with either slash as separator: "a/../b" and "a\..\b" match, "a..b"
// does not. The loop also runs with start equal to the size, which is harmless: the component
// there is empty.
bool hasParentComponent(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileUtils& FileUtils::getInstance() {
    static FileUtils instance;
    return instance;
}

void FileUtils::setAppName(const std::string& name) {
    // An empty name is ignored, because the name becomes a folder component and the start of a
    // variable name.
    if (!name.empty()) appNameStorage() = name;
}

const std::string& FileUtils::appName() { return appNameStorage(); }

std::string FileUtils::resourcesVariable() {
    std::string name;
    // The unsigned char matters: isalnum and toupper are undefined for negative values, which
    // bytes above 127 could be as plain char. "my-app" gives "MY_APP_RESOURCES".
    for (unsigned char c : appName()) name += std::isalnum(c) ? char(std::toupper(c)) : '_';
    return name + "_RESOURCES";
}

FileUtils::FileUtils() = default;

std::string FileUtils::stateDir() { return absoluteFolder(defaultStateDir()); }

std::vector<std::string> FileUtils::installedResourceCandidates(const std::string& exeDir) {
    const std::string& app = appNameStorage();
    std::vector<std::string> dirs = {exeDir + "Resources/"};
#ifdef ENGINE_INSTALL_DATADIR_FROM_BIN
    dirs.push_back(exeDir + withSlash(ENGINE_INSTALL_DATADIR_FROM_BIN) + app + "/");
#endif
    if (dirs.back() != exeDir + "../share/" + app + "/") dirs.push_back(exeDir + "../share/" + app + "/");
#ifdef ENGINE_INSTALL_DATADIR
    dirs.push_back(withSlash(ENGINE_INSTALL_DATADIR) + app + "/");
#endif
    return dirs;
}

std::string FileUtils::chooseResourceDir() const {
    const char* env = getenv(resourcesVariable().c_str());
    // Taken without checking that the folder exists, so a wrong value shows up as missing files
    // instead of a silent fallback to another folder.
    if (env && env[0]) return absoluteFolder(env);
    std::vector<std::string> candidates = installedResourceCandidates(executableDir());
    for (const std::string& dir : candidates) {
        char real[PATH_MAX];
        // realpath folds the "../share" step and any links away, leaving an absolute path.
        if (isDirectory(dir) && realpath(dir.c_str(), real)) return withSlash(real);
    }
    log("FileUtils: no resource folder found (looked in %s, %s and more); give one with --resources",
        candidates[0].c_str(), candidates[1].c_str());
    return absoluteFolder(candidates[0]);
}

const std::string& FileUtils::resourceDir() const {
    // Chosen late, once, so that the program's name (part of the installed folder) is known.
    std::call_once(resourceChosen_, [this] {
        // A folder set before the first call is kept; the search runs only when none was given.
        if (resourceDir_.empty()) resourceDir_ = chooseResourceDir();
    });
    return resourceDir_;
}

void FileUtils::setResourceDir(const std::string& dir) { resourceDir_ = absoluteFolder(dir); }

const std::string& FileUtils::writableDir() const {
    if (writableDir_.empty()) writableDir_ = absoluteFolder(defaultWritableDir());
    // Checked on each call, so a folder deleted while the program runs is made again. On failure
    // the path is still returned, and the later write reports its own error.
    if (!isDirectory(writableDir_) && !createDirectories(writableDir_)) {
        log("FileUtils: cannot create the writable folder %s: %s", writableDir_.c_str(), strerror(errno));
    }
    return writableDir_;
}

void FileUtils::setWritableDir(const std::string& dir) { writableDir_ = absoluteFolder(dir); }

bool FileUtils::isSafeRelativeName(const std::string& name) {
    // A NUL would cut the name short once it is passed as a C string, so the file opened would
    // differ from the name checked.
    if (name.empty() || name[0] == '/' || name.find('\0') != std::string::npos) return false;
    if (name.find('\\') != std::string::npos) return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        // An empty part comes from a doubled or trailing slash, so "a//b" and "a/" are refused
        // along with "a/../b".
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

std::string FileUtils::fullPath(const std::string& name) const {
    if (name.empty()) return name;
    if (name[0] == '/') return name;
    // A resource name never climbs out of the resource folder, whoever wrote it.
    if (hasParentComponent(name)) {
        log("FileUtils: refused the resource name \"%s\" (it leaves the resource folder)", name.c_str());
        return std::string();
    }
    return resourceDir() + name;
}

std::string FileUtils::writablePath(const std::string& name) const {
    if (!isSafeRelativeName(name)) {
        log("FileUtils: refused the file name \"%s\" in the writable folder", name.c_str());
        return std::string();
    }
    return writableDir() + name;
}

bool FileUtils::fileExists(const std::string& nameOrPath) const {
    std::string path = fullPath(nameOrPath);
    if (path.empty()) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<unsigned char> FileUtils::readBytes(const std::string& nameOrPath, bool* ok) const {
    std::vector<unsigned char> bytes;
    // Set to false first so that each early return reports failure; an existing empty file also
    // gives no bytes, but with ok true.
    if (ok) *ok = false;
    std::string path = fullPath(nameOrPath);
    if (path.empty()) return bytes;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return bytes;
    struct stat st;
    // Opening a folder for reading can succeed on Linux, so the type is checked on the open
    // handle.
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        fclose(f);
        return bytes;
    }
    // The size only saves reallocations; the loop below reads to the end whatever it says.
    if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
    unsigned char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    bool failed = ferror(f) != 0;
    fclose(f);
    // Bytes read before an error are dropped, so a caller doesn't mistake part of a file for the
    // whole.
    if (failed) {
        bytes.clear();
        return bytes;
    }
    if (ok) *ok = true;
    return bytes;
}

std::string FileUtils::readText(const std::string& nameOrPath, bool* ok) const {
    std::vector<unsigned char> bytes = readBytes(nameOrPath, ok);
    return std::string(bytes.begin(), bytes.end());
}

bool FileUtils::writeFileAtomically(const std::string& path, const void* data, size_t size) const {
    if (path.empty() || path.back() == '/') return false;
    size_t slash = path.rfind('/');
    // "save/a.dat" gives "save", "a.dat" gives ".", and "/a.dat" gives an empty string that stands
    // for the root, which needs no creating.
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    if (slash != std::string::npos && !dir.empty() && !isDirectory(dir) && !createDirectories(dir)) {
        log("FileUtils: cannot create the folder of %s", path.c_str());
        return false;
    }
    // The temporary file sits beside the target because rename cannot cross file systems.
    std::string tmpl = path + ".tmpXXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        log("FileUtils: cannot write %s: %s", path.c_str(), strerror(errno));
        return false;
    }
    // mkstemp makes the file private; files we write are ordinary user files.
    fchmod(fd, 0644);
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    bool good = true;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            good = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The data must reach the disk before the rename, or a power cut could leave the new name on
    // an incomplete file.
    if (good && fsync(fd) != 0) good = false;
    // Closed even after a failed write, so the descriptor isn't leaked; close itself can report a
    // late write error.
    if (close(fd) != 0) good = false;
    if (good && rename(name.data(), path.c_str()) != 0) good = false;
    if (!good) {
        log("FileUtils: cannot write %s: %s", path.c_str(), strerror(errno));
        // The target has not been touched at this point, so its old contents survive.
        unlink(name.data());
        return false;
    }
    // Make the rename itself durable.
    int dfd = open(slash == std::string::npos ? "." : (dir.empty() ? "/" : dir.c_str()), O_RDONLY | O_DIRECTORY);
    // Best effort: the new file is already in place, so a failure here doesn't change the result.
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return true;
}

bool FileUtils::createDirectories(const std::string& path) const {
    if (path.empty()) return false;
    std::string current;
    size_t start = 0;
    if (path[0] == '/') {
        current = "/";
        start = 1;
    }
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        // Doubled and trailing slashes give empty parts, which are skipped. "/a//b/" makes "/a",
        // then "/a/b".
        if (!part.empty()) {
            current += part;
            // An existing entry is fine, even if another process has just made it; the next check
            // refuses one that isn't a folder.
            if (mkdir(current.c_str(), 0755) != 0 && errno != EEXIST) return false;
            if (!isDirectory(current)) return false;
            current += '/';
        }
        start = end + 1;
    }
    return true;
}

}  // namespace engine
