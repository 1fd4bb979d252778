/*
 * Sharing here means saving a copy of the picture, with a small text note beside it, into the
 * "shared/" folder under the writable path. A share call first reports Begin, then validates,
 * reads and writes the picture synchronously, and ends with a Success or Fail report. Reports go
 * through the deferred queue, so the listener is not called from inside the share call itself. An
 * empty path from the copy step is the failure signal, and its error text travels with the Fail
 * report.
 */
#include "platform/DesktopShare.h"

#include <sys/stat.h>

#include <cctype>
#include <ctime>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "platform/TextUtil.h"

namespace platform {
namespace {

// Shared pictures come from the game's own screenshots; anything far larger is not one.
const off_t kMaxPictureBytes = 64 << 20;

// The picture's extension if it is a short plain one, else "png".
std::string extensionOf(const std::string& path) {
    // A dot before the last slash belongs to a folder name: "/a.b/pic" gives "png", while
    // "/a.b/pic.JPG" gives "jpg". Since this is the one part of the source name that reaches the
    // new file name, only letters and digits pass.
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "png";
    std::string ext = path.substr(dot + 1);
    if (ext.empty() || ext.size() > 5) return "png";
    for (char& c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return "png";
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return ext;
}

}  // namespace

const char* shareStateName(ShareState state) {
    switch (state) {
        case ShareState::None: return "none";
        case ShareState::Unknown: return "unknown";
        case ShareState::Begin: return "begin";
        case ShareState::Success: return "success";
        case ShareState::Fail: return "fail";
        case ShareState::Cancelled: return "cancelled";
        case ShareState::PanelShown: return "panel shown";
        case ShareState::PanelItemSelected: return "panel item selected";
        case ShareState::PanelCancelled: return "panel cancelled";
    }
    // Reached only by a value outside the listed states, such as one cast from an integer.
    return "unknown";
}

void DesktopShare::init() {}

void DesktopShare::setListener(ShareListener* listener) { listener_ = listener; }

void DesktopShare::setFileProviderAuthorities(const std::string& authorities) { authorities_ = authorities; }

void DesktopShare::report(ShareState state, const std::string& error) {
    ShareResponse response;
    response.state = state;
    response.error = error;
    // The response is captured by value because the local is gone when the task runs. The listener
    // is looked up at that moment, so one set after this call still gets the report, and a null
    // one drops it.
    deferred_.post([this, response] {
        if (listener_) listener_->onShareState(response);
    });
}

std::string DesktopShare::copyPicture(const ShareRecord& record, std::string* error) {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    struct stat st {};
    if (record.imagePath.empty() || ::stat(record.imagePath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "picture not found: " + record.imagePath;
        return {};
    }
    // Checked before the read so that an oversized file is never loaded into memory; exactly 64
    // MiB still passes.
    if (st.st_size > kMaxPictureBytes) {
        *error = "picture too large: " + record.imagePath;
        return {};
    }
    bool ok = false;
    std::vector<unsigned char> bytes = files.readBytes(record.imagePath, &ok);
    if (!ok) {
        *error = "cannot read the picture: " + record.imagePath;
        return {};
    }
    std::string folder = writablePath("shared/");
    if (!files.createDirectories(folder)) {
        *error = "cannot make " + folder;
        return {};
    }
    // Named by time and a counter, never by the source name, so no outside name picks the path.
    char stamp[32];
    std::time_t now = static_cast<std::time_t>(wallClockSeconds());
    std::tm tm{};
    gmtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    // The stamp is in UTC and resolves only to seconds; the counter keeps two shares within the
    // same second from sharing a name.
    std::string base = folder + "share-" + stamp + "-" + std::to_string(++counter_);
    std::string picture = base + "." + extensionOf(record.imagePath);
    if (!files.writeFileAtomically(picture, bytes.data(), bytes.size())) {
        *error = "cannot write " + picture;
        return {};
    }
    std::string note = "title: " + record.title + "\ntext: " + record.text + "\n";
    if (!record.link.empty()) note += "link: " + record.link + "\n";
    if (!files.writeFileAtomically(base + ".txt", note.data(), note.size()))
        engine::log("share: cannot write %s.txt (the picture was kept)", base.c_str());
    return picture;
}

void DesktopShare::share(const ShareRecord& record) {
    report(ShareState::Begin);
    std::string error;
    std::string path = copyPicture(record, &error);
    if (path.empty()) {
        engine::log("share: failed: %s", error.c_str());
        report(ShareState::Fail, error);
        return;
    }
    // Set only after a successful copy, so a failed share leaves the previous path in place.
    lastPath_ = path;
    engine::log("share: \"%s\" saved as %s", record.title.c_str(), path.c_str());
    report(ShareState::Success);
}

}  // namespace platform
