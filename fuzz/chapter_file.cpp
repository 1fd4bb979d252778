// A chapter file as the level reader takes it: parsed, then every element turned into a puzzle
// record (or refused) by the lookups the puzzle screen makes, past the end included.
#include "fuzz/FuzzSupport.h"
#include "game/state/LevelManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    LevelManager* lm = LevelManager::getInstance();
    // Chapter 2 names a file that is not there, so the parse below is the document it serves.
    lm->initChapter(2);
    lm->parse(data, static_cast<long>(size));
    for (int level = 20; level <= 60; ++level) {
        std::unique_ptr<Level> record = lm->getLevelContent(2, level);
        if (record && (Level::lettersOf(record->getAnswer()).size() > Level::kMaxAnswerLetters ||
                       record->getCandicate().size() > Level::kMaxCandidates))
            __builtin_trap();
    }
    return 0;
}
