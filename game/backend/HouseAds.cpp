#include "game/backend/HouseAds.h"

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "game/backend/BackendAnswers.h"

namespace {
// Longest picture id kept as a file name (with ".jpg" well inside the file system's 255).
const size_t kMaxPictureId = 200;
}  // namespace

HouseAds& HouseAds::get() {
    static HouseAds* ad = new HouseAds();
    return *ad;
}

void HouseAds::reset() {
    id_.clear();
    uniqueId_.clear();
    pictureUrl_.clear();
    storeLink_.clear();
    picturePath_.clear();
}

bool HouseAds::isSafePictureId(const std::string& id) {
    return !id.empty() && id != "." && id != ".." && id.size() <= kMaxPictureId &&
           id.find('/') == std::string::npos &&
           engine::FileUtils::isSafeRelativeName(id + ".jpg");
}

HouseAds::Picture HouseAds::take(const std::string& body) {
    engine::FileUtils& files = engine::FileUtils::getInstance();
    backend::HouseAdAnswer answer = backend::readHouseAd(body);
    Picture picture = Picture::Nothing;
    if (answer.hasId) setId(answer.id);
    if (answer.hasUniqueId) setUniqueId(answer.uniqueId);
    if (answer.hasLinkImage) {
        setPictureUrl(answer.linkImage);
        if (!isSafePictureId(id_)) {
            // The id names the picture file; one that is no plain file name could write anywhere.
            engine::log("house ad: the id \"%s\" is not a plain file name; no picture, no dialog", id_.c_str());
            setPicturePath("");
        } else {
            setPicturePath(files.writableDir() + id_ + ".jpg");
            picture = files.fileExists(picturePath_) ? Picture::OnDisk : Picture::Download;
        }
    }
    if (answer.hasLinkApk) setStoreLink(answer.linkApk);
    return picture;
}
