// Checks the shipped puzzles: the fifteen chapter files under level/ and the pictures under
// figures/, read from GLIMZO_RESOURCES exactly as the game would find them. A fault here is a
// puzzle the player cannot solve, a picture that does not show, or a level that is missing.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kChapters = 15;
constexpr int kLevelsPerChapter = 25;
constexpr int kLastChapterLevels = 17;
// Follows from the three constants above: 14 full chapters of 25 make 350, and the last one adds
// 17. Change them together.
constexpr int kTotalLevels = 367;
constexpr size_t kMaxButtons = 12;
constexpr size_t kMaxSlots = 12;

// An unset variable means "Resources", which becomes "Resources/". A variable set to nothing stays
// empty, so paths are then relative to the working directory.
std::string resourceDir() {
    const char* dir = std::getenv("GLIMZO_RESOURCES");
    std::string path = dir ? dir : "Resources";
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

std::string chapterPath(int chapter) {
    return resourceDir() + "level/chap" + std::to_string(chapter) + ".txt";
}

// Binary mode keeps the bytes as stored, so parse error offsets match the file. On failure *text
// is left alone; an empty file counts as read and gives an empty string.
bool readFile(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    *text = out.str();
    return true;
}

// Gives the letters the player has to place: "ICE CREAM" becomes "ICECREAM", eight slots. Other
// white space is kept, so that the capital letter check can report it.
std::string withoutSpaces(const std::string& word) {
    std::string letters;
    for (char c : word)
        if (c != ' ') letters += c;
    return letters;
}

// One puzzle as the game reads it, with where it came from for failure messages.
struct Puzzle {
    int chapter = 0;
    int level = 0;
    // Points into the fixture's documents and owns nothing, so a Puzzle must not outlive the test
    // suite.
    const rapidjson::Value* element = nullptr;

    std::string where() const {
        return "chapter " + std::to_string(chapter) + ", level " + std::to_string(level);
    }
    // Item i has to be a string, since RapidJSON asserts otherwise. wellFormedPuzzles() makes sure
    // of that before it hands a puzzle out.
    std::string text(rapidjson::SizeType i) const { return (*element)[i].GetString(); }
    std::string answer() const { return text(2); }
    // Joins the letters in file order, which lets a test search the row of buttons for the answer.
    std::string buttons() const {
        std::string joined;
        for (const auto& letter : (*element)[3].GetArray()) joined += letter.GetString();
        return joined;
    }
};

// Loads every chapter once; each test walks the puzzles that loaded well formed.
class ChapterContent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One extra entry, so that a chapter number is its own index and entry 0 stays unused. The
        // vector is never resized after this, which keeps the element pointers in Puzzle valid.
        documents_ = new std::vector<rapidjson::Document>(kChapters + 1);
        for (int chapter = 1; chapter <= kChapters; ++chapter) {
            std::string text;
            // A missing file leaves a null document without a parse error. That is why the tests
            // that skip bad chapters check IsArray() as well as HasParseError().
            if (!readFile(chapterPath(chapter), &text)) continue;
            (*documents_)[chapter].Parse(text.c_str(), text.size());
        }
    }
    static void TearDownTestSuite() {
        delete documents_;
        documents_ = nullptr;
    }

    // Every element that is an array of 7 items of the right types, in level order.
    static std::vector<Puzzle> wellFormedPuzzles() {
        std::vector<Puzzle> puzzles;
        for (int chapter = 1; chapter <= kChapters; ++chapter) {
            const rapidjson::Document& doc = (*documents_)[chapter];
            if (doc.HasParseError() || !doc.IsArray()) continue;
            for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
                // The level number comes from the position in the file, so a malformed element
                // leaves a gap instead of shifting the later numbers. Chapter 2, element 0 gives 1
                // * 25 + 0 + 1 = 26; chapter 15, element 16 gives 367.
                Puzzle puzzle{chapter, (chapter - 1) * kLevelsPerChapter + int(i) + 1, &doc[i]};
                if (hasRecordShape(doc[i])) puzzles.push_back(puzzle);
            }
        }
        return puzzles;
    }

    static bool hasRecordShape(const rapidjson::Value& e) {
        // The order matters: Size() and the index operator assert on a value that is not an array,
        // and item 3 exists for certain once the size is known to be 7.
        if (!e.IsArray() || e.Size() != 7 || !e[3].IsArray()) return false;
        for (rapidjson::SizeType i : {0u, 1u, 2u, 4u, 5u, 6u})
            if (!e[i].IsString()) return false;
        for (const auto& letter : e[3].GetArray())
            if (!letter.IsString()) return false;
        return true;
    }

    static std::vector<rapidjson::Document>* documents_;
};

std::vector<rapidjson::Document>* ChapterContent::documents_ = nullptr;

TEST_F(ChapterContent, everyChapterFileParsesAndHoldsItsLevels) {
    int total = 0;
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        SCOPED_TRACE(chapterPath(chapter));
        std::string text;
        // Reads the file again, although the fixture has done so, to tell a missing file from one
        // that does not hold an array.
        ASSERT_TRUE(readFile(chapterPath(chapter), &text)) << "missing chapter file";
        const rapidjson::Document& doc = (*documents_)[chapter];
        ASSERT_FALSE(doc.HasParseError())
            << rapidjson::GetParseError_En(doc.GetParseError()) << " at offset " << doc.GetErrorOffset();
        ASSERT_TRUE(doc.IsArray()) << "the root must be an array of levels";
        const int expected = chapter == kChapters ? kLastChapterLevels : kLevelsPerChapter;
        EXPECT_EQ(int(doc.Size()), expected);
        total += int(doc.Size());
    }
    // Compares with the separate total, so changing a per-chapter constant without kTotalLevels
    // fails here even when the files match it.
    EXPECT_EQ(total, kTotalLevels);
    std::string past;
    EXPECT_FALSE(readFile(chapterPath(kChapters + 1), &past)) << "no chapter beyond the last";
}

TEST_F(ChapterContent, everyLevelIsARecordOfSevenTypedItemsWithCaptionsAndMeaning) {
    for (int chapter = 1; chapter <= kChapters; ++chapter) {
        const rapidjson::Document& doc = (*documents_)[chapter];
        if (doc.HasParseError() || !doc.IsArray()) continue;  // reported by the test above
        for (rapidjson::SizeType i = 0; i < doc.Size(); ++i) {
            const rapidjson::Value& e = doc[i];
            SCOPED_TRACE("chapter " + std::to_string(chapter) + ", element " + std::to_string(i));
            // These two are assertions because the lines below need an array of seven. The first
            // element that breaks them ends the test, so later elements go unreported in that run.
            ASSERT_TRUE(e.IsArray());
            ASSERT_EQ(e.Size(), 7u) << "picture 1, picture 2, answer, letters, caption 1, caption 2, meaning";
            EXPECT_TRUE(hasRecordShape(e)) << "items 0-2 and 4-6 are strings, item 3 an array of strings";
            // GetString() asserts on other types, so a record of the wrong shape is reported once
            // and its captions are not read.
            if (!hasRecordShape(e)) continue;
            EXPECT_NE(std::string(e[4].GetString()), "") << "caption 1";
            EXPECT_NE(std::string(e[5].GetString()), "") << "caption 2";
            EXPECT_NE(std::string(e[6].GetString()), "") << "meaning";
        }
    }
}

TEST_F(ChapterContent, answersAreCapitalWordsThatFitTheRowAndNeverRepeat) {
    // Keyed by the answer without spaces, so "ICE CREAM" and "ICECREAM" count as the same answer.
    std::map<std::string, std::string> seen;  // letters -> where first used
    for (const Puzzle& p : wellFormedPuzzles()) {
        const std::string answer = p.answer();
        SCOPED_TRACE(p.where() + ": " + answer);
        // The test for empty comes first because front() and back() need at least one character.
        bool lettersOnly = !answer.empty() && answer.front() != ' ' && answer.back() != ' ';
        for (char c : answer) lettersOnly = lettersOnly && ((c >= 'A' && c <= 'Z') || c == ' ');
        EXPECT_TRUE(lettersOnly) << "A to Z and inner spaces only";
        const std::string letters = withoutSpaces(answer);
        EXPECT_GE(letters.size(), 2u);
        EXPECT_LE(letters.size(), kMaxSlots) << "the answer row has at most 12 slots";
        // emplace keeps the entry already there, so on a repeat the message names the level that
        // used the answer first.
        auto inserted = seen.emplace(letters, p.where());
        EXPECT_TRUE(inserted.second) << "already the answer of " << inserted.first->second;
    }
    // Also fails when a puzzle was left out as malformed, so the loop above cannot pass by
    // checking too few.
    EXPECT_EQ(int(seen.size()), kTotalLevels);
}

TEST_F(ChapterContent, letterButtonsHoldTheAnswerWithoutSpellingIt) {
    for (const Puzzle& p : wellFormedPuzzles()) {
        const std::string letters = withoutSpaces(p.answer());
        SCOPED_TRACE(p.where() + ": " + p.answer());
        const rapidjson::Value& candidates = (*p.element)[3];
        EXPECT_LE(candidates.Size(), kMaxButtons) << "only 12 buttons fit on the screen";
        // Counts per letter, because an answer can need the same one twice: "BALL" needs two L
        // buttons, and a single L would leave it unsolvable.
        std::map<char, int> pool, needed;
        for (const auto& candidate : candidates.GetArray()) {
            const std::string letter = candidate.GetString();
            const bool oneCapital = letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z';
            EXPECT_TRUE(oneCapital) << "button \"" << letter << "\" is not one capital letter";
            // A button that is not one capital letter is reported but not counted, so it cannot
            // help to cover the answer.
            if (oneCapital) ++pool[letter[0]];
        }
        for (char c : letters) ++needed[c];
        // Indexing the pool with a letter it lacks adds a zero, so a letter without a button fails
        // the comparison like any other shortage.
        for (const auto& [letter, count] : needed)
            EXPECT_GE(pool[letter], count) << "too few buttons with '" << letter << "'";
        // Looks for the answer as an unbroken run anywhere in the row. For "SUN" the buttons
        // "XSUNQ" fail, while "SXUNQ" pass although the letters are in order.
        EXPECT_EQ(p.buttons().find(letters), std::string::npos)
            << "the buttons read the answer in order: " << p.buttons();
    }
}

// A picture met again and again stops being looked at: each one is in at most eight puzzles,
// and two levels in a row never show the same one (a word that recurs has variants).
TEST_F(ChapterContent, noPictureComesBackTooOftenOrOnTheNextLevel) {
    std::map<std::string, std::vector<int>> levelsOf;
    const std::vector<Puzzle> puzzles = wellFormedPuzzles();
    for (size_t i = 0; i < puzzles.size(); ++i) {
        const Puzzle& p = puzzles[i];
        EXPECT_NE(p.text(0), p.text(1)) << p.where() << " shows one picture twice";
        for (rapidjson::SizeType slot : {0u, 1u}) {
            levelsOf[p.text(slot)].push_back(p.level);
            // Neighbours in the list need not be neighbours in the game, as malformed puzzles are
            // left out, so the level numbers decide. They run on across chapters, so level 26 is
            // compared with level 25.
            if (i > 0 && puzzles[i - 1].level + 1 == p.level) {
                const Puzzle& before = puzzles[i - 1];
                EXPECT_TRUE(p.text(slot) != before.text(0) && p.text(slot) != before.text(1))
                    << p.where() << " shows " << p.text(slot) << " as the level before does";
            }
        }
    }
    // Levels were added in rising order, so front() and back() are the first and last use.
    for (const auto& [name, levels] : levelsOf)
        EXPECT_LE(levels.size(), 8u) << name << " is in " << levels.size() << " puzzles, from level "
                                     << levels.front() << " to " << levels.back();
}

TEST_F(ChapterContent, everyPictureHasASafeNameAndDecodesAsATransparentSquare) {
    ASSERT_NE(IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG, 0) << IMG_GetError();
    std::set<std::string> names;
    for (const Puzzle& p : wellFormedPuzzles())
        for (rapidjson::SizeType i : {0u, 1u}) names.insert(p.text(i));
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE("figures/" + name);
        bool safe = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
        for (size_t i = 0; safe && i + 4 < name.size(); ++i) {
            const char c = name[i];
            safe = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        }
        EXPECT_TRUE(safe) << "picture names are a-z, 0-9 and _ followed by .png";
        if (!safe) continue;
        // Shipped drawn three times larger than it lays out ("sun@3x.png" for "sun.png"), so
        // that it stays sharp in a large window; the frame draws its 140 points 2.2 times larger.
        const std::string file = name.substr(0, name.size() - 4) + "@3x.png";
        SDL_Surface* image = IMG_Load((resourceDir() + "figures/" + file).c_str());
        EXPECT_NE(image, nullptr) << file << ": " << IMG_GetError();
        if (!image) continue;
        EXPECT_GE(image->w, 3 * 120);
        EXPECT_LE(image->w, 3 * 145);
        EXPECT_EQ(image->w, image->h);
        EXPECT_TRUE(SDL_ISPIXELFORMAT_ALPHA(image->format->format)) << "needs a transparent background";
        if (SDL_ISPIXELFORMAT_ALPHA(image->format->format) && SDL_LockSurface(image) == 0) {
            Uint32 corner = 0;
            SDL_memcpy(&corner, image->pixels, image->format->BytesPerPixel);
            Uint8 r, g, b, a;
            SDL_GetRGBA(corner, image->format, &r, &g, &b, &a);
            EXPECT_EQ(a, 0) << "the corner should be transparent";
            SDL_UnlockSurface(image);
        }
        SDL_FreeSurface(image);
    }
    IMG_Quit();
}

}  // namespace
