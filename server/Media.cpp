#include "server/Media.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace glimzo::server {

bool isPlainFileName(const std::string& name) {
    // Refusing a leading dot rules out "." and "..", and also keeps the .part file of a copy in
    // progress from being read.
    if (name.empty() || name.size() > 128 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), isPlainNameChar);
}

std::optional<std::string> resolveMediaPath(const std::string& root, const std::string& relative) {
    if (relative.empty() || relative.size() > 512) return std::nullopt;
    size_t start = 0;
    int depth = 0;
    // The <= lets the part after a final slash be seen: "ads/" yields an empty second segment,
    // which is refused like the gap in "a//b".
    while (start <= relative.size()) {
        size_t slash = relative.find('/', start);
        std::string segment = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!isPlainFileName(segment) || ++depth > 8) return std::nullopt;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::error_code ec;
    fs::path base = fs::canonical(root, ec);
    if (ec) return std::nullopt;
    // A symbolic link inside the folder must not lead out of it either.
    fs::path file = fs::canonical(base / relative, ec);
    if (ec || !fs::is_regular_file(file, ec)) return std::nullopt;
    // Compared part by part, not as text: with a base of /srv/media, a file in /srv/media2 differs
    // at the last part of the base and is refused.
    auto mismatch = std::mismatch(base.begin(), base.end(), file.begin(), file.end());
    if (mismatch.first != base.end()) return std::nullopt;
    return file.string();
}

std::string mediaContentType(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".png") return "image/png";
    if (ext == ".json") return "application/json";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::optional<std::string> copyIntoMedia(const std::string& root, const std::string& folder, const std::string& name,
                                         const std::string& source, std::string* error) {
    if (!isPlainFileName(folder) || !isPlainFileName(name)) {
        *error = "bad media file name: " + name;
        return std::nullopt;
    }
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
        *error = "no such file: " + source;
        return std::nullopt;
    }
    fs::path dir = fs::path(root) / folder;
    fs::create_directories(dir, ec);
    if (ec) {
        *error = "cannot make " + dir.string() + ": " + ec.message();
        return std::nullopt;
    }
    fs::path target = dir / name;
    // In the same folder as the target, so that the rename stays within one file system and swaps
    // the finished file in as one step; a reader sees the old file or the new one.
    fs::path tmp = dir / ("." + name + ".part");
    fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(tmp, target, ec);
    if (ec) {
        fs::remove(tmp, ec);
        *error = "cannot copy " + source + " to " + target.string() + ": " + ec.message();
        return std::nullopt;
    }
    return folder + "/" + name;
}

std::string mediaUrl(const std::string& publicBase, const std::string& image) {
    if (image.rfind("http://", 0) == 0 || image.rfind("https://", 0) == 0) return image;
    return publicBase + "/media/" + image;
}

}  // namespace glimzo::server
