/*
 * Stores the fields of one puzzle and derives the displayed picture path from a picture name.
 */
#include "game/state/Level.h"

#include <utility>

namespace {
// Chapter pictures ship in this resource folder; the file names inside it come from the chapter files.
const char* const kFiguresDir = "figures/";
}  // namespace

void Level::setPicName1(std::string name) {
    // The path must be built before the next line moves `name` away; swapped, it would hold no
    // reliable file name.
    fileName1 = kFiguresDir + name;
    picName1 = std::move(name);
}

void Level::setPicName2(std::string name) {
    fileName2 = kFiguresDir + name;
    picName2 = std::move(name);
}

void Level::setFileName1(std::string path) { fileName1 = std::move(path); }
void Level::setFileName2(std::string path) { fileName2 = std::move(path); }
void Level::setAnswer(std::string value) { answer = std::move(value); }
void Level::setFirstPhoto(std::string caption) { firstPhoto = std::move(caption); }
void Level::setSecondPhoto(std::string caption) { secondPhoto = std::move(caption); }
void Level::setSuggest(std::string meaning) { suggest = std::move(meaning); }
void Level::addToCandicate(std::string letter) { candicate.push_back(std::move(letter)); }

// Drops the space character alone, so "ICE CREAM" gives the eight letters "ICECREAM". It works
// byte by byte: a letter stored as two UTF-8 bytes counts as two.
std::string Level::lettersOf(const std::string& answer) {
    std::string letters;
    for (char c : answer)
        if (c != ' ') letters += c;
    return letters;
}
