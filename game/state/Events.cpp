#include "game/state/Events.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"

namespace {
const char* const kEventsKey = "events";

void readInt(const rapidjson::Value& obj, const char* key, int& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return;
    if (it->value.IsInt())
        out = it->value.GetInt();
    else
        engine::log("stored event: member \"%s\" is not an integer, left blank", key);
}

void readString(const rapidjson::Value& obj, const char* key, std::string& out) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return;
    if (it->value.IsString())
        out.assign(it->value.GetString(), it->value.GetStringLength());
    else
        engine::log("stored event: member \"%s\" is not a string, left blank", key);
}
}  // namespace

std::string Events::toJSON() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    auto text = [&w](const std::string& s) {
        w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
    };
    w.StartObject();
    w.Key("i");
    w.Int(idEvent);
    w.Key("t");
    w.Int(typeEvent);
    w.Key("s");
    w.Int(stateEvent);
    w.Key("r");
    w.Int(reward);
    w.Key("lb");
    text(linkBanner);
    w.Key("le");
    text(linkEvent);
    w.Key("p");
    text(package);
    w.Key("n");
    text(name);
    w.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

void Events::saveJSON() const {
    std::string json = toJSON();
    engine::logDebug("savejson %s", json.c_str());
    engine::SettingsStore::getInstance().setString(kEventsKey, json);
}

Events Events::fromJSON(const std::string& text) {
    Events e;
    if (text.empty()) return e;
    rapidjson::Document doc;
    std::string why;
    // The object test is needed because `[]` or `5` is valid JSON too, and looking up members
    // needs an object. An empty `why` is what selects the "another JSON type" wording.
    if (!engine::parseJson(doc, text, &why) || !doc.IsObject()) {
        engine::log("stored event is not a JSON object (%s), using a blank event",
                    why.empty() ? "another JSON type" : why.c_str());
        return e;
    }
    readInt(doc, "t", e.typeEvent);
    readInt(doc, "s", e.stateEvent);
    readInt(doc, "r", e.reward);
    readString(doc, "lb", e.linkBanner);
    readString(doc, "le", e.linkEvent);
    readString(doc, "p", e.package);
    readInt(doc, "i", e.idEvent);
    readString(doc, "n", e.name);
    return e;
}
