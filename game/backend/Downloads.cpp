#include "game/backend/Downloads.h"

#include "engine/FileUtils.h"
#include "engine/ImageBuffer.h"
#include "engine/Log.h"

namespace downloads {

bool isWebAddress(const std::string& url) {
    return url.compare(0, 7, "http://") == 0 || url.compare(0, 8, "https://") == 0;
}

bool answered(engine::HttpResponse* response) {
    if (!response) {
        engine::log("no response");
        return false;
    }
    engine::log("responseis %ld", response->responseCode);
    if (!response->succeeded) {
        engine::log("failed");
        engine::log("error buffer: %s", response->errorText.c_str());
        return false;
    }
    return true;
}

std::string savePicture(const engine::HttpResponse& response, const std::string& fileName, bool keepAlpha) {
    std::string path = engine::FileUtils::getInstance().writablePath(fileName);
    if (path.empty()) return path;
    engine::ImageBuffer image;
    if (!image.decode(response.body)) {
        engine::log("picture %s: the download is not a picture; nothing saved", fileName.c_str());
        return std::string();
    }
    if (!image.save(path, keepAlpha)) {
        engine::log("picture %s: cannot be saved", fileName.c_str());
        return std::string();
    }
    return path;
}

}  // namespace downloads
