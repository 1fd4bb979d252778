#include "server/Packs.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>

#include "server/Media.h"

namespace glimzo::server {

namespace {

// Writes compact JSON. Accept recurses once per nesting level, so callers measure the text with
// nestingDepth() before parsing what they pass here.
std::string written(const rapidjson::Value& v) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    v.Accept(w);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Nesting depth of a JSON text, counted without parsing. rapidjson parses iteratively here, but
// writing a document back out recurses, so deep texts are refused before they get that far.
int nestingDepth(const std::string& text) {
    // For {"arr":[["a[",[]]]} the result is 4: the object, the list, the question and its letters.
    // The bracket inside "a[" is skipped as string content, and the escape flag keeps \" from
    // ending a string early. Unbalanced text still gets a number; rejecting it is left to the
    // parser.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// A pack's own shape needs 4 levels, and so does the notification around it, since the embedded
// pack is a string there and its brackets do not count.
constexpr int kMaxPackDepth = 8;

}  // namespace

// `payload` and `questions` are written only once the whole document has passed, so after a false
// return they hold what the caller put there.
bool buildPackNotification(const std::string& document, const std::string& title, const std::string& link,
                           std::string* payload, int* questions, std::string* problem, const std::string& body,
                           int declaredSize) {
    if (nestingDepth(document) > kMaxPackDepth) {
        *problem = "nested deeper than a pack ever is";
        return false;
    }
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(document.c_str(), document.size());
    if (doc.HasParseError()) {
        *problem = std::string("not JSON: ") + rapidjson::GetParseError_En(doc.GetParseError());
        return false;
    }
    // The order matters: rapidjson's operator[] requires the member to exist, so HasMember must
    // come before each use of doc["arr"].
    if (!doc.IsObject() || !doc.HasMember("arr") || !doc["arr"].IsArray() || doc["arr"].Empty()) {
        *problem = "a pack is an object whose \"arr\" holds at least one question";
        return false;
    }
    int index = 0;
    for (const auto& q : doc["arr"].GetArray()) {
        ++index;
        std::string where = "question " + std::to_string(index) + ": ";
        if (!q.IsArray() || q.Size() < 4) {
            *problem = where + "a question is an array of at least 4 items";
            return false;
        }
        // Items 0 to 6 must be strings, except item 3, the letters. Items 4 to 6 are checked only
        // when present, and anything from item 7 on is accepted unchecked.
        for (rapidjson::SizeType i = 0; i < q.Size() && i < 7; ++i) {
            bool ok = (i == 3) ? q[i].IsArray() : q[i].IsString();
            if (!ok) {
                *problem = where + "item " + std::to_string(i) + (i == 3 ? " must be an array" : " must be a string");
                return false;
            }
        }
        for (const auto& letter : q[3].GetArray())
            if (!letter.IsString()) {
                *problem = where + "the letters must be strings";
                return false;
            }
    }
    *questions = index;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    w.StartObject();
    w.Key("notification");
    w.StartObject();
    w.Key("payload");
    w.StartObject();
    w.Key("title");
    w.String(title.c_str());
    // After the loop `index` equals the number of questions.
    std::string message = body.empty() ? packMessage(index) : body;
    w.Key("body");
    w.String(message.c_str());
    w.Key("additionalData");
    w.StartObject();
    w.Key("quesArray");
    // The original text goes in, not a rewritten copy; the writer escapes its quotes, so a reader
    // who decodes the string gets the same document back.
    w.String(document.c_str(), static_cast<rapidjson::SizeType>(document.size()));
    w.Key("link");
    w.String(link.c_str());
    w.Key("size");
    // The size is sent as a string. With 3 questions here, a declaredSize of 5 gives "5", and 0 or
    // less gives "3".
    w.String(std::to_string(declaredSize > 0 ? declaredSize : index).c_str());
    w.EndObject();
    w.EndObject();
    w.EndObject();
    w.EndObject();
    *payload = std::string(buffer.GetString(), buffer.GetSize());
    return true;
}

std::string packMessage(int questions) {
    return std::to_string(questions) + (questions == 1 ? " new puzzle to play" : " new puzzles to play");
}

// Works in two stages, the link first and then the pictures. Until the notification's shape is
// confirmed the input comes back byte for byte; after that the result is rewritten JSON, even if
// no address changed.
std::string completePackAddresses(const std::string& payload, const std::string& mediaBase) {
    if (nestingDepth(payload) > kMaxPackDepth) return payload;
    rapidjson::Document n;
    n.Parse<rapidjson::kParseIterativeFlag>(payload.c_str(), payload.size());
    if (n.HasParseError() || !n.IsObject() || !n.HasMember("notification") || !n["notification"].IsObject())
        return payload;
    rapidjson::Value& note = n["notification"];
    if (!note.HasMember("payload") || !note["payload"].IsObject()) return payload;
    rapidjson::Value& p = note["payload"];
    if (!p.HasMember("additionalData") || !p["additionalData"].IsObject()) return payload;
    rapidjson::Value& data = p["additionalData"];
    // Passing an allocator makes SetString copy the characters into the document, which is
    // necessary because the completed addresses are short-lived locals.
    auto& alloc = n.GetAllocator();
    if (data.HasMember("link") && data["link"].IsString() && data["link"].GetStringLength() > 0) {
        std::string link = mediaUrl(mediaBase, data["link"].GetString());
        data["link"].SetString(link.c_str(), static_cast<rapidjson::SizeType>(link.size()), alloc);
    }
    if (!data.HasMember("quesArray") || !data["quesArray"].IsString()) return written(n);
    // The outer depth check saw the pack only as a string, so its nesting is measured separately
    // here. A pack that fails still leaves the completed link in the result.
    if (nestingDepth(data["quesArray"].GetString()) > kMaxPackDepth) return written(n);
    rapidjson::Document pack;
    pack.Parse<rapidjson::kParseIterativeFlag>(data["quesArray"].GetString(), data["quesArray"].GetStringLength());
    if (pack.HasParseError() || !pack.IsObject() || !pack.HasMember("arr") || !pack["arr"].IsArray())
        return written(n);
    for (auto& q : pack["arr"].GetArray()) {
        if (!q.IsArray()) continue;
        // Only the two leading items are picture addresses. Questions or items of another type are
        // passed over, not treated as errors.
        for (rapidjson::SizeType i = 0; i < 2 && i < q.Size(); ++i) {
            if (!q[i].IsString()) continue;
            std::string address = mediaUrl(mediaBase, q[i].GetString());
            q[i].SetString(address.c_str(), static_cast<rapidjson::SizeType>(address.size()), pack.GetAllocator());
        }
    }
    std::string text = written(pack);
    data["quesArray"].SetString(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), alloc);
    return written(n);
}

}  // namespace glimzo::server
