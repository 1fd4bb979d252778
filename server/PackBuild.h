// Building a quiz pack from a folder: the questions file ("questions.txt", format in the README
// under "Quiz packs"), the letter buttons of each question (made as for the chapters by
// tools/puzzles/generate.py), the checks of every question and picture, and publishing the
// pictures and the pack document into the media folder. Used by `admin pack build` and the demo.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glimzo::server {

class Store;

// One question as the questions file gives it.
struct PackQuestion {
    int line = 0;                       // in the questions file, from 1
    std::string answer;                 // A-Z, single spaces between words
    std::string word1, word2;           // what the two pictures show, upper case
    std::string meaning;                // the hint text
    std::string picture1, picture2;     // file names inside the folder; empty: from the words
    std::vector<std::string> letters;   // the letter buttons, filled by makeLetters()
};

struct QuestionsFile {
    std::string title;  // empty when the file has no "title:" line
    std::vector<PackQuestion> questions;
};

constexpr const char* kQuestionsFileName = "questions.txt";
constexpr int kLetterButtons = 12;
constexpr int kMaxAnswerLetters = 12;
constexpr size_t kMaxMeaning = 89;
constexpr size_t kMaxPictureWord = 24;
constexpr size_t kMaxPackTitle = 100;
constexpr int kMaxPackQuestions = 100;
constexpr size_t kMaxQuestionsFileBytes = 256 * 1024;
constexpr size_t kMaxPackPictureBytes = 4 * 1024 * 1024;

// Code points of a UTF-8 text; -1 when it is not UTF-8 (overlong forms and surrogates too).
long utf8Length(const std::string& text);

// Reads the text of a questions file. False with `problem` = "line N: reason" (or a reason for
// the whole file) at the first fault.
bool readQuestionsFile(const std::string& text, QuestionsFile* out, std::string* problem);

// The small random generator of the chapter tool (mulberry32), bit for bit, so that a pack's
// letters can be made again from its questions alone.
class LetterRandom {
public:
    explicit LetterRandom(uint32_t seed) : state_(seed) {}
    uint32_t next();
    // A whole number in [0, n), without modulo bias.
    uint32_t below(uint32_t n);

private:
    uint32_t state_;
};

// The kLetterButtons button letters for an answer: its letters plus weighted filler letters (no
// filler letter on more than two buttons), shuffled until none of `hidden` (the answer's letters
// and the picture words of 3 letters or more) reads off the buttons in order. False when no
// order of 1000 tried hides them.
bool candidateLetters(const std::string& answerLetters, const std::vector<std::string>& hidden, uint32_t seed,
                      std::vector<std::string>* out);

// The seed of question `number` (from 1) of the pack built from folder `packName`.
uint32_t questionSeed(const std::string& packName, int number);

// Fills `q.letters` for question `number` of pack `packName`. False with `problem` set.
bool makeLetters(PackQuestion& q, const std::string& packName, int number, std::string* problem);

// True when `letters` (one letter a button) hold every letter of `answer` (spaces aside), as
// many times as it needs them.
bool spellable(const std::string& answer, const std::vector<std::string>& letters);

// Builds the pack in `dir` (its questions file and pictures, each decoded whole and scaled down to
// kMaxPackPictureSide), publishes it under `media`/packs/<id>/ and records it. The new pack's id,
// or 0 with `problem` = one line naming the file, line and reason, and `fileFailure` set when
// the media folder could not be written; then nothing is published or recorded.
int64_t buildPack(Store& store, const std::string& dir, const std::string& media, std::string* problem,
                  bool* fileFailure = nullptr);

}  // namespace glimzo::server
