// File utilities: where resources are read from, where the player's files are written, and small
// whole-file helpers. Resource names in game code are relative to the resource folder.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace engine {

class FileUtils {
public:
    static FileUtils& getInstance();

    // The application's fixed id ("app" until set): it names the default writable folder, the
    // log folder and the installed resource folder. The program's main sets it; the executable's
    // own name (a symlink, a renamed copy) plays no part.
    static void setAppName(const std::string& name);
    static const std::string& appName();
    // The environment variable that names the resource folder: the program's name in capitals,
    // other characters than letters and digits as '_', then "_RESOURCES" ("glimzo" reads
    // GLIMZO_RESOURCES).
    static std::string resourcesVariable();

    // The resource folder, an absolute path ending in '/' (a relative one given is taken from the
    // working folder). `--resources` sets it; otherwise it is chosen on first use, in this order:
    //   1. the environment variable resourcesVariable() names, taken as given;
    //   2. the first folder of installedResourceCandidates() that exists;
    //   3. "Resources/" beside the executable, with a log line saying that nothing was found.
    // A folder named on purpose wins over the guesses, so a build or an installed copy can always
    // be pointed at other resources.
    const std::string& resourceDir() const;
    void setResourceDir(const std::string& dir);
    // Where a copy of the program finds its resources when nobody names the folder, for an
    // executable in `exeDir` (ending in '/'), in order: "Resources/" beside it (a build folder or an
    // unpacked archive); the configured data folder seen from the program's folder,
    // "../share/games/<app name>/" in Debian's games layout (an installed copy, whatever prefix it
    // was installed or moved to); "../share/<app name>/"; "<configured data folder under the
    // install prefix>/<app name>/".
    static std::vector<std::string> installedResourceCandidates(const std::string& exeDir);

    // The writable folder, an absolute path ending in '/' (a relative one given is taken from the
    // working folder), created on demand. Default: $XDG_DATA_HOME/<app name> or ~/.local/share/<app name>;
    // `--data-dir` sets it.
    const std::string& writableDir() const;
    // Where the log file goes when no data folder is given: $XDG_STATE_HOME/<app name>/ or
    // ~/.local/state/<app name>/ (absolute, ending in '/'; not created here).
    static std::string stateDir();
    void setWritableDir(const std::string& dir);

    // A resource name made into a path: absolute paths stay, others are looked up in the resource
    // folder. A relative name with a ".." component gives an empty path (and a log line), so it
    // reads as a missing file.
    std::string fullPath(const std::string& name) const;
    // A file name inside the writable folder; empty (with a log line) when the name is unsafe.
    std::string writablePath(const std::string& name) const;
    // True for a relative name that stays inside its folder: not empty, not absolute, no "." or
    // ".." component, no backslash or NUL. Use it on names from downloads, payloads and servers.
    static bool isSafeRelativeName(const std::string& name);
    bool fileExists(const std::string& nameOrPath) const;
    // The whole file, or empty (with `ok` false) when it cannot be read.
    std::vector<unsigned char> readBytes(const std::string& nameOrPath, bool* ok = nullptr) const;
    std::string readText(const std::string& nameOrPath, bool* ok = nullptr) const;
    // Writes through a temporary file and a rename, so a reader sees the old or the new file whole.
    bool writeFileAtomically(const std::string& path, const void* data, size_t size) const;
    bool createDirectories(const std::string& path) const;

private:
    FileUtils();
    std::string chooseResourceDir() const;

    mutable std::string resourceDir_;
    mutable std::once_flag resourceChosen_;
    mutable std::string writableDir_;
};

}  // namespace engine
