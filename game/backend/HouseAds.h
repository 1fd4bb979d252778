// The house ad of this run: the ad the backend offered (its id, the promoted app's package id,
// the picture's address and the store link a tap opens) and where its picture is kept, named
// after the ad's id in the writable folder. Reads the backend's answer; the backend client sends
// the request, downloads the picture and keeps its accessors of these members as forwards here.
// The main menu's house-ad dialog is built from them.
#pragma once

#include <string>

class HouseAds {
public:
    // The one house ad of the process.
    static HouseAds& get();

    // No ad: every text empty, as at the start of a launch.
    void reset();

    // What an answer leaves to do about the ad's picture.
    enum class Picture { Nothing, OnDisk, Download };
    // Takes the members of a house-ad answer that are present and strings, in the answer's
    // order ("id", "unique_id", "linkImage", "linkApk"). With a picture address the picture path
    // is set from the id, unless the id is no plain file name (then no path and nothing to do).
    Picture take(const std::string& body);
    // True for a house-ad id that can name a picture file: a plain file name, no folders.
    static bool isSafePictureId(const std::string& id);

    const std::string& id() const { return id_; }
    void setId(const std::string& value) { id_ = value; }
    // The promoted app's package id (an installed app's ad is not offered).
    const std::string& uniqueId() const { return uniqueId_; }
    void setUniqueId(const std::string& value) { uniqueId_ = value; }
    const std::string& pictureUrl() const { return pictureUrl_; }
    void setPictureUrl(const std::string& value) { pictureUrl_ = value; }
    // The promoted app's store link, which a tap on the picture opens.
    const std::string& storeLink() const { return storeLink_; }
    void setStoreLink(const std::string& value) { storeLink_ = value; }
    // The picture's full path in the writable folder, or empty.
    const std::string& picturePath() const { return picturePath_; }
    void setPicturePath(const std::string& value) { picturePath_ = value; }

private:
    HouseAds() = default;

    std::string id_;
    std::string uniqueId_;
    std::string pictureUrl_;
    std::string storeLink_;
    std::string picturePath_;
};
