#include "platform/PushAnswer.h"

#include "engine/Json.h"
#include "platform/TextUtil.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace platform {
namespace {

using Value = rapidjson::Value;

const Value* member(const Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string textOf(const Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// An optional text member: absent leaves `out` empty; present it must be a string of at most
// `maxBytes`, else `why` says what is wrong and false comes back.
bool optionalText(const Value& object, const char* name, size_t maxBytes, std::string* out,
                  std::string* why) {
    const Value* v = member(object, name);
    if (!v) return true;
    if (!v->IsString()) {
        *why = std::string("\"") + name + "\" is not a text";
        return false;
    }
    if (v->GetStringLength() > maxBytes) {
        *why = std::string("\"") + name + "\" is longer than " + std::to_string(maxBytes) + " bytes";
        return false;
    }
    *out = toValidUtf8(textOf(*v));
    return true;
}

std::string jsonText(const Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    v.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace

PushAnswer readPushAnswer(const char* data, size_t size) {
    PushAnswer answer;
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, data, size, &why)) {
        answer.why = "not JSON (" + why + ")";
        return answer;
    }
    if (!doc.IsObject()) {
        answer.why = "not a JSON object";
        return answer;
    }
    const Value* id = member(doc, "id");
    if (!id) {
        answer.why = "no \"id\"";
        return answer;
    }
    // Ids are the server's row numbers: whole and positive; 12.0, -0, "12" and the like are not.
    if (!id->IsUint64()) {
        answer.why = "\"id\" is not a whole number";
        return answer;
    }
    answer.id = id->GetUint64();
    if (answer.id == 0) {
        answer.kind = PushAnswer::Kind::Nothing;
        return answer;
    }

    // From here on the id is known, so a bad notification is acknowledged and left out rather
    // than fetched again and again.
    answer.kind = PushAnswer::Kind::Skipped;
    if (!optionalText(doc, "title", kMaxPushTitleBytes, &answer.title, &answer.why) ||
        !optionalText(doc, "message", kMaxPushMessageBytes, &answer.message, &answer.why))
        return answer;
    const Value* text = member(doc, "notification");
    if (!text || !text->IsString()) {
        answer.why = "\"notification\" is missing or not a text";
        return answer;
    }
    if (text->GetStringLength() > kMaxNotificationBytes) {
        answer.why = "\"notification\" is larger than " + std::to_string(kMaxNotificationBytes) + " bytes";
        return answer;
    }
    rapidjson::Document notification;
    if (!engine::parseJson(notification, text->GetString(), text->GetStringLength(), &why) ||
        !notification.IsObject()) {
        answer.why =
            "\"notification\" does not hold a JSON object" + (why.empty() ? std::string() : " (" + why + ")");
        return answer;
    }

    const Value* payload = member(notification, "notification");
    payload = payload ? member(*payload, "payload") : nullptr;
    std::string payloadTitle, payloadBody;
    if (payload) {
        // The payload's own texts only stand in for missing ones; a wrong type there is the
        // game's to judge when the notification is opened.
        const Value* t = member(*payload, "title");
        if (t && t->IsString() && t->GetStringLength() <= kMaxPushTitleBytes)
            payloadTitle = toValidUtf8(textOf(*t));
        const Value* b = member(*payload, "body");
        if (b && b->IsString() && b->GetStringLength() <= kMaxPushMessageBytes)
            payloadBody = toValidUtf8(textOf(*b));
        if (const Value* data = member(*payload, "additionalData")) answer.additionalData = jsonText(*data);
    }
    if (answer.title.empty()) answer.title = payloadTitle;
    if (answer.message.empty()) answer.message = payloadBody;
    if (answer.title.empty()) answer.title = answer.message;
    answer.notification = textOf(*text);
    answer.why.clear();
    answer.kind = PushAnswer::Kind::Push;
    return answer;
}

}  // namespace platform
