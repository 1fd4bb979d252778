#include "game/backend/BackendAnswers.h"

#include <rapidjson/document.h>

#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>

#include "engine/Json.h"
#include "engine/Log.h"
#include "protocol/UrlEncode.h"

namespace backend {
namespace {

// Without recursion and with a depth limit, so no answer can exhaust the stack.
bool parse(rapidjson::Document& doc, const std::string& text) {
    std::string why;
    if (engine::parseJson(doc, text, &why)) return true;
    engine::log("backend answer: not JSON (%s)", why.c_str());
    return false;
}

// Leaves `out` as it was when the member is missing or no string, so a struct keeps its default.
// The copy goes by the stored length, so a text with a zero byte inside is not cut short.
bool takeString(const rapidjson::Value& obj, const char* key, std::string& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return false;
    out.assign(it->value.GetString(), it->value.GetStringLength());
    return true;
}

bool isTrue(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    return it != obj.MemberEnd() && it->value.IsTrue();
}

// A JSON integer held to the int range; anything else gives `fallback` (and a log line naming
// `what` when the value is there but of another type).
int intOf(const rapidjson::Value& v, const char* what, int fallback) {
    if (v.IsInt()) return v.GetInt();
    // An integer too wide for int is held at the end it overshoots: 3000000000 gives INT_MAX,
    // -3000000000 gives INT_MIN.
    if (v.IsInt64()) return v.GetInt64() < 0 ? INT_MIN : INT_MAX;
    // Reached only by values above the int64 range, since smaller ones have passed one of the
    // tests above.
    if (v.IsUint64()) return INT_MAX;
    engine::log("backend answer: %s is not an integer", what);
    return fallback;
}

// A missing member gives 0 silently, while one of another type gives 0 with a log line from intOf.
int memberInt(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return 0;
    return intOf(it->value, key, 0);
}

// The attribute lets the compiler check the values, from argument 3 on, against the format in
// argument 2.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...) {
    // vsnprintf cuts a piece at 63 characters, so this is for short numeric parts; texts of open
    // length are added with += instead.
    char buf[64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    out += buf;
}

}  // namespace

std::string urlEncode(const std::string& text) { return protocol::urlEncode(text); }

std::string appInfoPath(int typeOs, double version, const std::string& package, int typeAdmob,
                        const std::string& user, const std::string& country) {
    std::string p = "/Trelmo/processRequest.php?cmd=0";
    // The version goes out with one decimal digit, so 2 is sent as "2.0".
    appendf(p, "&typeos=%d&version=%1.1f", typeOs, version);
    p += "&package=" + urlEncode(package);
    appendf(p, "&typeadmob=%d", typeAdmob);
    p += "&user=" + urlEncode(user) + "&country=" + urlEncode(country);
    return p;
}

std::string playerPath(const std::string& name, const std::string& email, const std::string& country,
                       const std::string& gender) {
    return "/Trelmo/playersupport/addPlayer.php?name=" + urlEncode(name) + "&gmail=" + urlEncode(email) +
           "&country=" + urlEncode(country) + "&male=" + urlEncode(gender);
}

std::string oneSignalPath(const std::string& email, const std::string& idOnesignal) {
    return "/numbra/updateIdOneSignal.php?name=" + urlEncode(email) + "&idOnesignal=" + urlEncode(idOnesignal);
}

std::string houseAdPath(int typeOs, int local, const std::string& idApp, const std::string& country,
                        const std::string& orientation) {
    std::string p = "/Trelmo/processRequest.php?cmd=1";
    appendf(p, "&typeos=%d&local=%d", typeOs, local);
    p += "&idapp=" + urlEncode(idApp) + "&country=" + urlEncode(country) + "&orientation=" + urlEncode(orientation);
    return p;
}

std::string eventPath(int idEvent, const std::string& orientation) {
    std::string p = "/Trelmo/getEvent.php";
    appendf(p, "?idEvent=%d", idEvent);
    return p + "&orientation=" + urlEncode(orientation);
}

std::string giftCodePath(int typeOs, const std::string& package, const std::string& code) {
    std::string p = "/Trelmo/GiftCode/getGift.php";
    appendf(p, "?typeOS=%d", typeOs);
    return p + "&package=" + urlEncode(package) + "&giftcode=" + urlEncode(code);
}

std::string joinUrl(const std::string& base, const std::string& path) {
    // One slash goes when both sides have one: "base/" and "/a" give "base/a". When neither has
    // one, none is added.
    if (!base.empty() && base.back() == '/' && !path.empty() && path.front() == '/')
        return base.substr(0, base.size() - 1) + path;
    return base + path;
}

int leadingInt(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    // Takes a single sign; in "--5" the second one stops the digit loop and the result is 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Held on each digit, so a long run of digits cannot overflow `value`. The limit is one
        // above INT_MAX because "-2147483648" needs that magnitude before the sign is applied.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

AppInfoAnswer readAppInfo(const std::string& body) {
    AppInfoAnswer a;
    rapidjson::Document outer;
    if (!parse(outer, body) || !outer.IsObject()) {
        engine::log("app info: the answer is not a JSON object; read as an empty one");
        return a;
    }
    a.isBan = isTrue(outer, "isBan");
    a.isUpdate = isTrue(outer, "isUpdate");
    a.hasIdApp = takeString(outer, "idApp", a.idApp);
    a.hasLinkApk = takeString(outer, "linkApk", a.linkApk);

    std::string configText;
    // The configuration is JSON text inside a JSON string and needs a parse of its own. When it is
    // missing or unreadable, the outer members already read are still returned, with configParsed
    // false.
    if (!takeString(outer, "config", configText)) return a;
    rapidjson::Document config;
    if (!parse(config, configText) || !config.IsObject()) {
        engine::log("app info: \"config\" does not hold a JSON object");
        return a;
    }
    a.configParsed = true;
    a.eventId = memberInt(config, "event");
    a.showAd = memberInt(config, "showad");
    auto review = config.FindMember("isReview");
    // Presence and value are kept apart: a member that is there but not the literal true gives
    // hasReview true and isReview false.
    if (review != config.MemberEnd()) {
        a.hasReview = true;
        a.isReview = review->value.IsTrue();
    }
    return a;
}

HouseAdAnswer readHouseAd(const std::string& body) {
    HouseAdAnswer a;
    rapidjson::Document doc;
    if (!parse(doc, body) || !doc.IsObject()) {
        engine::log("house ad: the answer is not a JSON object");
        return a;
    }
    a.hasId = takeString(doc, "id", a.id);
    a.hasUniqueId = takeString(doc, "unique_id", a.uniqueId);
    a.hasLinkImage = takeString(doc, "linkImage", a.linkImage);
    a.hasLinkApk = takeString(doc, "linkApk", a.linkApk);
    return a;
}

EventAnswer readEvent(const std::string& body) {
    EventAnswer a;
    rapidjson::Document doc;
    if (!parse(doc, body)) {
        engine::log("event: the answer is not JSON");
        return a;
    }
    // Set before the object test, so a body such as [] counts as parsed with no members, unlike a
    // body that is not JSON.
    a.parsed = true;
    if (!doc.IsObject()) return a;
    // Shared by the three numeric members. leadingInt runs only after takeString has succeeded, so
    // the text left from an earlier member is not converted again.
    std::string text;
    if ((a.hasId = takeString(doc, "id", text))) a.id = leadingInt(text);
    a.hasBanner = takeString(doc, "banner", a.banner);
    a.hasLinkEvent = takeString(doc, "linkEvent", a.linkEvent);
    a.hasName = takeString(doc, "name", a.name);
    if ((a.hasType = takeString(doc, "typeEvent", text))) a.type = leadingInt(text);
    if ((a.hasReward = takeString(doc, "reward", text))) a.reward = leadingInt(text);
    a.hasPackage = takeString(doc, "package", a.package);
    return a;
}

GiftAnswer readGiftAnswer(const std::string& body) {
    GiftAnswer a;
    rapidjson::Document doc;
    if (!parse(doc, body) || !doc.IsArray()) {
        engine::log("gift code: the answer is not a JSON array");
        return a;
    }
    const auto& arr = doc.GetArray();
    // [] and ["5"] both give 0 coins here and so end as Wrong.
    a.coins = arr.Empty() ? 0 : intOf(arr[0], "the gift's coins", 0);
    if (a.coins < 1) {
        a.outcome = GiftAnswer::Wrong;
        return a;
    }
    // The coins are judged before the length: [0] is Wrong, [50] is Short and [50, 2] is Paid.
    if (arr.Size() < 2) {
        engine::log("gift code: the answer names coins but no kind");
        a.outcome = GiftAnswer::Short;
        return a;
    }
    // A kind that is not an integer is no kind the game knows: nothing is paid.
    a.kind = intOf(arr[1], "the gift's kind", -1);
    // The outcome is Paid even when the kind fell back to -1; the kind itself tells that case.
    a.outcome = GiftAnswer::Paid;
    return a;
}

}  // namespace backend
