/*
 * Loads one chapter's JSON array and builds puzzle records from its elements on demand.
 * getLevelContent loads the chapter if another one is held, turns the global level number into an
 * array index and passes that element to buildLevel, which checks its shape before copying
 * anything. The parsed document and the current chapter number are shared state that changes with
 * each load, while the records handed out own their strings and outlive it.
 */
#include "game/state/LevelManager.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Json.h"
#include "engine/Log.h"
#include "platform/Plugins.h"

namespace {
// Positions of an element's items.
const rapidjson::SizeType kMinItems = 4;
// Items 4 to 6 are the two captions and the meaning. They count as a set: an element with 5 or 6
// items is treated as having none.
const rapidjson::SizeType kItemsWithCaptions = 7;

// Checks the half-open range `from` to `to`. The caller must have made sure that the array has at
// least `to` items.
bool allStrings(const rapidjson::Value& element, rapidjson::SizeType from, rapidjson::SizeType to) {
    for (rapidjson::SizeType k = from; k < to; ++k)
        if (!element[k].IsString()) return false;
    return true;
}

std::string str(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }
}  // namespace

LevelManager* LevelManager::getInstance() {
    static LevelManager* instance = new LevelManager();
    return instance;
}

void LevelManager::initChapter(int chapter) {
    // Recorded before the file is read, so a chapter that fails to load is not read again on every
    // getLevelContent call for it.
    currentChapter = chapter;
    // The value is set to null before its allocator is cleared, because the old array lives in
    // that memory and would otherwise point at freed blocks.
    document.SetNull();
    document.GetAllocator().Clear();

    char path[64];
    std::snprintf(path, sizeof path, "level/chap%d.txt", chapter);
    std::vector<unsigned char> bytes = engine::FileUtils::getInstance().readBytes(path);
    std::string why;
    if (!bytes.empty() && !parse(bytes.data(), static_cast<long>(bytes.size()), &why))
        engine::log("chapter %d: %s is not valid JSON (%s)", chapter, path, why.c_str());

    int size = document.IsArray() ? static_cast<int>(document.Size()) : 0;
    engine::log("chapter check %d is size %d", chapter, size);
}

bool LevelManager::parse(const unsigned char* bytes, long length, std::string* why) {
    document.SetNull();
    document.GetAllocator().Clear();  // the previous chapter's strings are no longer referenced
    if (!bytes || length <= 0) {
        if (why) *why = "no bytes";
        return false;
    }
    return engine::parseJson(document, reinterpret_cast<const char*>(bytes), static_cast<size_t>(length), why);
}

std::unique_ptr<Level> LevelManager::getLevelContent(int chapter, int level) {
    if (chapter != currentChapter) initChapter(chapter);

    std::unique_ptr<Level> result;
    bool clamped = false;
    if (document.IsArray()) {
        long long count = document.Size();
        // Level numbers run through the whole game, so the levels of earlier chapters are
        // subtracted. Level 26 of chapter 2 gives 26 - 50 + 24 = 0, and level 367 of chapter 15
        // gives 367 - 375 + 24 = 16, the last of 17. The 64-bit arithmetic keeps extreme arguments
        // from overflowing.
        long long index = static_cast<long long>(level) -
                          kLevelsPerChapter * static_cast<long long>(chapter) + (kLevelsPerChapter - 1);
        if (index < 0) {
            engine::log("chapter %d has no level %d (index %lld is before its first)", chapter, level, index);
        } else {
            clamped = index >= count;
            if (clamped) index = count - 1;
            // An empty array has a count of 0, so clamping gives -1 and no level is built; the
            // analytics event still goes out, marked as an error.
            if (index >= 0) {
                result = buildLevel(document[static_cast<rapidjson::SizeType>(index)]);
                if (!result) engine::log("chapter %d index %lld: malformed level element", chapter, index);
            }
        }
    }

    // The analytics service's predefined level-up event; "error" marks a clamped lookup.
    platform::analytics().logEvent("level_up",
                                   {{"level", std::to_string(level)}, {"error", clamped ? "true" : "false"}});
    return result;
}

std::unique_ptr<Level> LevelManager::buildLevel(const rapidjson::Value& element) const {
    // The size test comes first because the lines below index items 0 to 3 directly.
    if (!element.IsArray() || element.Size() < kMinItems) return nullptr;
    if (!allStrings(element, 0, 3) || !element[3].IsArray()) return nullptr;
    const rapidjson::Value& letters = element[3];
    if (letters.Size() > Level::kMaxCandidates || !allStrings(letters, 0, letters.Size())) return nullptr;
    // An answer longer than the row can show would make one slot per character without bound.
    const size_t answerLetters = Level::lettersOf(str(element[2])).size();
    if (answerLetters == 0 || answerLetters > Level::kMaxAnswerLetters) return nullptr;
    bool hasCaptions = element.Size() >= kItemsWithCaptions;
    if (hasCaptions && !allStrings(element, 4, kItemsWithCaptions)) return nullptr;

    auto level = std::make_unique<Level>();
    // str copies each text out of the document, so the record stays valid after another chapter
    // replaces it.
    for (const auto& letter : letters.GetArray()) level->addToCandicate(str(letter));
    level->setPicName1(str(element[0]));
    level->setPicName2(str(element[1]));
    level->setAnswer(str(element[2]));
    if (hasCaptions) {
        level->setFirstPhoto(str(element[4]));
        level->setSecondPhoto(str(element[5]));
        level->setSuggest(str(element[6]));
    } else {
        level->setFirstPhoto("unknown");
        level->setSecondPhoto("unknown");
        level->setSuggest("Dont have");
    }
    return level;
}
