#include "game/state/QuizPack.h"

#include <cstdlib>
#include <map>

#include "engine/HttpClient.h"
#include "engine/Json.h"
#include "engine/Log.h"

namespace QuizPack {

namespace {
// Items of a question, read by place: two picture addresses, the answer, the letters, then the
// two picture words and the hint.
const rapidjson::SizeType kMinItems = 4;
const rapidjson::SizeType kItemsWithWords = 7;
// "size" is a count of questions; more digits than this cannot be one.
const size_t kMaxSizeDigits = 6;

std::string str(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

// Returns null for a value that is not an object as well as for a missing name, so callers can
// descend through untrusted nesting without a type check at each step.
const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

bool isDigits(const std::string& s) {
    // Six digits allow at most 999999, which fits an int, so the later atoi cannot overflow.
    // Signs, blanks and an empty text are refused.
    if (s.empty() || s.size() > kMaxSizeDigits) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Empty when `q` can be played; otherwise why not.
std::string problemOf(const rapidjson::Value& q) {
    // The order of the checks matters: type and size are settled before items are indexed, and the
    // letters are counted before the answer is spelled from them.
    if (!q.IsArray()) return "not an array";
    if (q.Size() < kMinItems) return "fewer than 4 items";
    if (!q[0].IsString() || !q[1].IsString()) return "a picture address is not a string";
    if (!q[2].IsString()) return "the answer is not a string";
    if (!q[3].IsArray()) return "the letters are not an array";
    const rapidjson::Value& letters = q[3];
    if (letters.Empty() || letters.Size() > Level::kMaxCandidates) return "not 1 to 12 letters";
    std::map<char, int> offered;
    for (const auto& letter : letters.GetArray()) {
        // The length is in bytes, so a letter that takes several UTF-8 bytes is refused. That lets
        // the counts below use a plain char as key.
        if (!letter.IsString() || letter.GetStringLength() != 1 || letter.GetString()[0] == ' ')
            return "a letter is not a one-letter string";
        ++offered[letter.GetString()[0]];
    }
    const std::string answer = Level::lettersOf(str(q[2]));
    if (answer.empty() || answer.size() > Level::kMaxAnswerLetters) return "the answer has not 1 to 12 letters";
    for (char c : answer)
        if (--offered[c] < 0) return "the answer cannot be spelled from its letters";
    if (q.Size() >= kItemsWithWords && (!q[4].IsString() || !q[5].IsString() || !q[6].IsString()))
        return "a picture word or the hint is not a string";
    return std::string();
}

// A picture reference of a fetched document as a full address; one that does not resolve stays
// as written (and is not shown).
std::string pictureAddress(const std::string& reference, const std::string& base) {
    if (base.empty()) return reference;
    std::string resolved = engine::resolveReference(base, reference);
    return resolved.empty() ? reference : resolved;
}

std::unique_ptr<Level> levelOf(const rapidjson::Value& q, const std::string& base) {
    auto level = std::make_unique<Level>();
    for (const auto& letter : q[3].GetArray()) level->addToCandicate(str(letter));
    level->setFileName1(pictureAddress(str(q[0]), base));
    level->setFileName2(pictureAddress(str(q[1]), base));
    level->setAnswer(str(q[2]));
    if (q.Size() >= kItemsWithWords) {
        level->setFirstPhoto(str(q[4]));
        level->setSecondPhoto(str(q[5]));
        level->setSuggest(str(q[6]));
    } else {
        level->setFirstPhoto("unknown");
        level->setSecondPhoto("unknown");
        level->setSuggest("Dont have");
    }
    return level;
}
}  // namespace

Notification readNotification(const std::string& json) {
    Notification n;
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, json, &why)) {
        n.problem = "not JSON (" + why + ")";
        return n;
    }
    const rapidjson::Value* notification = member(doc, "notification");
    const rapidjson::Value* payload = notification ? member(*notification, "payload") : nullptr;
    if (!payload || !payload->IsObject()) {
        n.problem = "no notification payload";
        return n;
    }
    // Presence is enough here; the title's type is not checked.
    if (!member(*payload, "title")) {
        n.problem = "the payload has no title";
        return n;
    }
    const rapidjson::Value* data = member(*payload, "additionalData");
    if (!data || !data->IsObject()) {
        n.problem = "the payload has no additionalData object";
        return n;
    }
    // From here on the envelope counts as good even if the pack fields turn out to be unusable, so
    // the caller can tell the two cases apart by `envelopeOk` and `packOk`.
    n.envelopeOk = true;

    const rapidjson::Value* ques = member(*data, "quesArray");
    const rapidjson::Value* link = member(*data, "link");
    if (!ques || !link) {
        n.problem = "additionalData lacks quesArray or link";
        return n;
    }
    if (!ques->IsString()) {
        n.problem = "quesArray is not a string";
        return n;
    }
    if (!link->IsString()) {
        n.problem = "link is not a string";
        return n;
    }
    n.quesArray = str(*ques);
    n.link = str(*link);
    const rapidjson::Value* size = member(*data, "size");
    // The size is optional and must arrive as a string: "12" is taken, while the number 12 or
    // "12a" is ignored and the pack is still accepted.
    if (size && size->IsString() && isDigits(str(*size))) {
        n.hasSize = true;
        n.size = std::atoi(size->GetString());
    }
    n.packOk = true;
    return n;
}

Document readDocument(const std::string& text, size_t room, const std::string& base) {
    Document d;
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, text, &why)) {
        d.problem = "not JSON (" + why + ")";
        return d;
    }
    d.parsed = true;
    const rapidjson::Value* arr = member(doc, "arr");
    if (!arr || !arr->IsArray()) {
        d.problem = "no \"arr\" array";
        return d;
    }
    for (rapidjson::SizeType i = 0; i < arr->Size(); ++i) {
        if (d.questions.size() >= room) {
            engine::log("quiz pack: questions %u and later skipped: a run holds at most %zu", i, kMaxQuestions);
            break;
        }
        const std::string problem = problemOf((*arr)[i]);
        if (!problem.empty()) {
            engine::log("quiz pack: question %u skipped: %s", i, problem.c_str());
            continue;
        }
        d.questions.push_back(levelOf((*arr)[i], base));
    }
    return d;
}

}  // namespace QuizPack
