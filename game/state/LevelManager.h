// Reads the chapter files "level/chap%d.txt" and turns a chapter and a level number into a Level.
// Holds the parsed file of one chapter at a time, so consecutive levels of a chapter cost no file
// access. Used by the state store at launch (pre-loading the stored chapter) and the puzzle scene.
#pragma once

#include <rapidjson/document.h>

#include <memory>
#include <string>

#include "game/state/Level.h"
#include "protocol/Snapshot.h"

class LevelManager {
public:
    // The shipped chapters: fourteen of 25 levels and a last one of 17, 367 levels in all.
    // The numbers are the protocol unit's, which the server's backup checks share.
    static constexpr int kLevelsPerChapter = protocol::kLevelsPerChapter;
    static constexpr int kLastChapter = protocol::chapterOf(protocol::kLastLevel);
    static constexpr int kLevelsInLastChapter = protocol::kLastLevel - (kLastChapter - 1) * kLevelsPerChapter;
    // The number of the last level: the game ends when it is solved.
    static constexpr int kLastLevel = protocol::kLastLevel;

    // The process-wide reader, made on first use with nothing loaded.
    static LevelManager* getInstance();

    // Drops the loaded chapter and loads chapter `chapter` from the resources; a missing or
    // malformed file leaves nothing loaded for that chapter until another one is loaded.
    void initChapter(int chapter);
    // A new record for global level number `level` of chapter `chapter` (loaded on demand), or
    // null when the chapter or its element cannot give one. Past the chapter's end the last level
    // is served. Every call logs the analytics level-up event.
    std::unique_ptr<Level> getLevelContent(int chapter, int level);
    // Parses `length` bytes of JSON into the held document; false (document null, reason in `why`
    // when given) on a parse error or nesting too deep.
    bool parse(const unsigned char* bytes, long length, std::string* why = nullptr);

    // The chapter last loaded or attempted; 0 before the first load.
    int getCurrentChapter() const { return currentChapter; }

private:
    LevelManager() = default;
    // Builds the record from one element, or null (with a log line) when it is malformed.
    std::unique_ptr<Level> buildLevel(const rapidjson::Value& element) const;

    rapidjson::Document document;
    int currentChapter = 0;
};
