/*
 * Turns JSON text into a RapidJSON document by running the reader inside Populate, with a
 * depth-counting handler between the two. Events flow from the reader through the handler onto the
 * document's value stack and become its content only if the whole parse succeeds. Handler, stream
 * and reader live for one call.
 */
#include "engine/Json.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace engine {
namespace {

// Passes the reader's events on to the document and stops the parse once the nesting passes the
// limit. The reader then reports termination, which parseJson turns into the depth reason.
class DepthLimit {
public:
    DepthLimit(rapidjson::Document& doc, unsigned maxDepth) : doc_(doc), maxDepth_(maxDepth) {}

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned i) { return doc_.Uint(i); }
    bool Int64(int64_t i) { return doc_.Int64(i); }
    bool Uint64(uint64_t i) { return doc_.Uint64(i); }
    bool Double(double d) { return doc_.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc_.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return doc_.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return doc_.Key(s, n, copy); }
    bool StartObject() { return enter() && doc_.StartObject(); }
    bool EndObject(rapidjson::SizeType members) {
        // Leaving a container gives its level back, so siblings do not add up: "[[],[]]" never
        // gets past depth 2.
        --depth_;
        return doc_.EndObject(members);
    }
    bool StartArray() { return enter() && doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType elements) {
        --depth_;
        return doc_.EndArray(elements);
    }

    bool tooDeep() const { return tooDeep_; }

private:
    bool enter() {
        // With a limit of 2, "[[[" counts 1, 2 and 3, and the third bracket is refused before the
        // document sees it.
        if (++depth_ > maxDepth_) {
            tooDeep_ = true;
            return false;
        }
        return true;
    }

    rapidjson::Document& doc_;
    unsigned maxDepth_;
    unsigned depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

bool parseJson(rapidjson::Document& doc, const char* data, size_t size, std::string* why, unsigned maxDepth) {
    doc.SetNull();
    // Frees the memory of the previous content, so `data` must not point into it.
    doc.GetAllocator().Clear();
    // Null input is parsed as empty text, which the reader reports as an error.
    if (!data) size = 0;
    rapidjson::ParseResult result;
    bool tooDeep = false;
    auto generate = [&](rapidjson::Document& target) {
        DepthLimit handler(target, maxDepth);
        rapidjson::MemoryStream stream(data ? data : "", size);
        rapidjson::Reader reader;
        result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler);
        tooDeep = handler.tooDeep();
        return !result.IsError();
    };
    doc.Populate(generate);
    if (!result.IsError()) return true;
    // Populate leaves the document as it was (null) when the parse fails.
    doc.SetNull();
    // The flag is needed because the reader's own message for a handler's refusal does not mention
    // depth. On success `why` is left untouched.
    if (why) {
        *why = tooDeep ? "nesting deeper than " + std::to_string(maxDepth)
                       : std::string(rapidjson::GetParseError_En(result.Code()));
        *why += " at offset " + std::to_string(result.Offset());
    }
    return false;
}

bool parseJson(rapidjson::Document& doc, const std::string& text, std::string* why, unsigned maxDepth) {
    return parseJson(doc, text.data(), text.size(), why, maxDepth);
}

}  // namespace engine
