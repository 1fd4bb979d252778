// The pure half of the backend client: the request addresses and the readers of the server's
// answers, each over plain text and values with no engine state, so tests and fuzz targets can
// drive them directly. Trelmo builds its requests with these and acts on what the readers return.
#pragma once

#include <string>
#include <vector>

namespace backend {

// Percent-encoding of one query value: A-Z a-z 0-9 - . _ ~ stay, every other byte (UTF-8 bytes
// one by one) becomes "%" and two lowercase hex digits.
std::string urlEncode(const std::string& text);

// The paths and queries after the base address; every text value goes through urlEncode.
std::string appInfoPath(int typeOs, double version, const std::string& package, int typeAdmob,
                        const std::string& user, const std::string& country);
std::string playerPath(const std::string& name, const std::string& email, const std::string& country,
                       const std::string& gender);
std::string oneSignalPath(const std::string& email, const std::string& idOnesignal);
std::string houseAdPath(int typeOs, int local, const std::string& idApp, const std::string& country,
                        const std::string& orientation);
std::string eventPath(int idEvent, const std::string& orientation);
std::string giftCodePath(int typeOs, const std::string& package, const std::string& code);
// The base address joined with a path; a trailing '/' of the base is not doubled.
std::string joinUrl(const std::string& base, const std::string& path);

// Decimal leading digits of a text (after blanks and one sign), as atoi reads them, held to the
// int range; no digits give 0.
int leadingInt(const std::string& text);

// The app-info answer. A body that is not a JSON object reads as an empty object.
struct AppInfoAnswer {
    bool isBan = false;      // only the JSON literal true counts
    bool isUpdate = false;
    bool hasIdApp = false;
    std::string idApp;
    bool hasLinkApk = false;
    std::string linkApk;
    // The inner configuration (a JSON text held in the string "config").
    bool configParsed = false;
    int eventId = 0;         // "event", 0 when missing or not an integer
    int showAd = 0;          // "showad", likewise
    bool hasReview = false;
    bool isReview = false;
};
AppInfoAnswer readAppInfo(const std::string& body);

// The house-ad answer; each member only when present and a string.
struct HouseAdAnswer {
    bool hasId = false, hasUniqueId = false, hasLinkImage = false, hasLinkApk = false;
    std::string id, uniqueId, linkImage, linkApk;
};
HouseAdAnswer readHouseAd(const std::string& body);

// The event answer; members only when present and strings, numbers converted by leadingInt.
struct EventAnswer {
    bool parsed = false;  // the body is JSON (any JSON value)
    bool hasId = false, hasBanner = false, hasLinkEvent = false, hasName = false;
    bool hasType = false, hasReward = false, hasPackage = false;
    int id = 0, type = 0, reward = 0;
    std::string banner, linkEvent, name, package;
};
EventAnswer readEvent(const std::string& body);

// The gift-code answer [coins, kind].
struct GiftAnswer {
    enum Outcome {
        NotArray,    // no message, nothing paid
        Wrong,       // coins < 1 (or no usable first element): "Giftcode is wrong, ..."
        Short,       // positive coins but no kind: a system error, nothing paid
        Paid,        // coins >= 1 with a kind
    };
    Outcome outcome = NotArray;
    int coins = 0;
    int kind = 0;
};
GiftAnswer readGiftAnswer(const std::string& body);

}  // namespace backend
