#include "server/PackBuild.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "server/Media.h"
#include "server/Packs.h"
#include "server/Picture.h"
#include "server/Store.h"

namespace fs = std::filesystem;

namespace glimzo::server {
namespace {

// Filler letters and their weights, alphabetically, as the chapter tool has them: roughly how
// often they occur in English words, without J, Q, X and Z, which would give themselves away.
struct Filler {
    char letter;
    int weight;
};
// The weights add up to 99. candidateLetters() draws a number from 0 to 98 and walks the table: 0
// to 7 is A, 8 and 9 are B, 10 to 12 are C. A change of order or weight can therefore change the
// buttons of packs built again.
const Filler kFillers[] = {{'A', 8}, {'B', 2}, {'C', 3}, {'D', 4}, {'E', 12}, {'F', 2}, {'G', 2}, {'H', 5},
                           {'I', 7}, {'K', 1}, {'L', 4}, {'M', 3}, {'N', 7},  {'O', 8}, {'P', 2}, {'R', 6},
                           {'S', 6}, {'T', 9}, {'U', 3}, {'V', 1}, {'W', 2},  {'Y', 2}};
// No letter shows on more than this many buttons because of fillers.
constexpr int kMaxFillerCopies = 2;
constexpr int kShuffleTries = 1000;

std::string trim(const std::string& s) {
    size_t begin = s.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    size_t end = s.find_last_not_of(" \t");
    return s.substr(begin, end - begin + 1);
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// An accepted answer begins and ends with a letter, so lettersOnly() of it is never empty; the
// letter making and the duplicate check count on that.
bool isAnswer(const std::string& a) {
    if (a.empty() || a.front() == ' ' || a.back() == ' ' || a.find("  ") != std::string::npos) return false;
    return std::all_of(a.begin(), a.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == ' '; });
}

bool isPictureWord(const std::string& w) {
    if (w.empty() || w.size() > kMaxPictureWord) return false;
    return std::all_of(w.begin(), w.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == ' ' || c == '-';
    });
}

// A picture named in the questions file: a relative path of plain names, inside the folder.
bool isPicturePath(const std::string& p) {
    if (p.empty() || p.size() > 256) return false;
    std::stringstream parts(p);
    std::string part;
    // getline yields no last part after a trailing slash, so the return below tests for it. A
    // leading or doubled slash yields an empty part, which is not a plain name.
    while (std::getline(parts, part, '/'))
        if (!isPlainFileName(part)) return false;
    return p.back() != '/';
}

std::string lettersOnly(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c >= 'A' && c <= 'Z') out += c;
    return out;
}

// True when `text` holds `word` (lower case) as a whole word, also with -s or -es.
bool namesWord(const std::string& text, const std::string& word) {
    // A picture word such as 24-7 has no letters left and arrives empty. Without this test it
    // would equal the empty current word between two separators.
    if (word.empty()) return false;
    std::string current;
    // The added space ends the last word, so that it is compared too. For fox, "Foxes" matches
    // through -es and "foxy" does not.
    std::string lowered = lower(text) + " ";
    for (char c : lowered) {
        if (c >= 'a' && c <= 'z') {
            current += c;
            continue;
        }
        if (current == word || current == word + "s" || current == word + "es") return true;
        current.clear();
    }
    return false;
}

// The FNV-1a hash with 32 bits. std::hash may give other values with another library, which would
// change the seeds and so the buttons.
uint32_t fnv1a(const std::string& text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// Reads a whole file of at most `limit` bytes; false when it cannot be read or is larger.
bool readFile(const fs::path& path, size_t limit, std::string* bytes, bool* tooLarge) {
    *tooLarge = false;
    std::error_code ec;
    uintmax_t size = fs::file_size(path, ec);
    if (ec) return false;
    // Tested before reading, so that a huge file is not loaded; the size is compared again at the
    // end because the file may have grown in between.
    if (size > limit) return *tooLarge = true, false;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    if (!in.good() && !in.eof()) return false;
    *bytes = data.str();
    return bytes->size() <= limit;
}

// One picture of the pack, once however many questions show it.
struct Picture {
    fs::path source;
    // Kept from the check until the files are written, so the bytes published are the bytes
    // checked, even if the source changes meanwhile.
    std::string bytes;
    std::string name;  // under packs/<id>/
};

}  // namespace

// Code points of a UTF-8 text; -1 when it is not UTF-8 (overlong forms and surrogates too).
long utf8Length(const std::string& s) {
    // Indexed by the number of continuation bytes: the smallest code point that needs that many.
    // The bytes C0 80 decode to 0, below 0x80, and are refused as overlong.
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    long count = 0;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0 || s.size() - i <= static_cast<size_t>(extra)) return -1;
        // The first byte gives 5, 4 or 3 bits when 1, 2 or 3 bytes follow. C3 A9 gives 3, then 3 *
        // 64 + 41 = 233, counted as one character.
        uint32_t cp = extra == 0 ? c : (c & (0x3Fu >> extra));
        for (int k = 1; k <= extra; ++k) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return -1;
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
        i += 1 + static_cast<size_t>(extra);
        ++count;
    }
    return count;
}

// The mulberry32 generator. It relies on 32-bit unsigned wrap-around, and its constants and shifts
// fix the sequence for a given seed, so a change here alters the buttons of packs built again.
uint32_t LetterRandom::next() {
    state_ += 0x6D2B79F5u;
    uint32_t z = state_;
    z = (z ^ (z >> 15)) * (z | 1u);
    z ^= z + (z ^ (z >> 7)) * (z | 61u);
    return z ^ (z >> 14);
}

// Draws evenly from 0 to n - 1; n must not be 0. Plain value % n would favour small results, so
// values from the incomplete last block are drawn again: for n = 99, dividing 2^32 leaves 4, and
// the top 4 values are skipped. The range itself needs 64 bits.
uint32_t LetterRandom::below(uint32_t n) {
    const uint64_t range = uint64_t(1) << 32;
    const uint64_t limit = range - range % n;
    for (;;) {
        uint32_t value = next();
        if (value < limit) return value % n;
    }
}

// Adds fillers to the answer's letters up to kLetterButtons, then shuffles until no hidden word
// can be read in the row. One generator serves both steps, so an extra filler draw also changes
// the shuffle. *out is written only on success. An empty hidden word is found in every order and
// makes this fail, as does a hidden answer of one letter.
bool candidateLetters(const std::string& answerLetters, const std::vector<std::string>& hidden, uint32_t seed,
                      std::vector<std::string>* out) {
    LetterRandom rng(seed);
    std::string letters = answerLetters;
    std::map<char, int> counts;
    // The answer's own letters count towards the limit: APPLE has two Ps and gets no filler P, but
    // may get one more A.
    for (char c : letters) ++counts[c];
    int total = 0;
    for (const Filler& f : kFillers) total += f.weight;
    // Every filler letter can be added twice, so this ends long before the bound.
    for (int draws = 0; static_cast<int>(letters.size()) < kLetterButtons && draws < 100000; ++draws) {
        int pick = static_cast<int>(rng.below(static_cast<uint32_t>(total)));
        char letter = kFillers[0].letter;
        for (const Filler& f : kFillers) {
            letter = f.letter;
            pick -= f.weight;
            if (pick < 0) break;
        }
        if (counts[letter] >= kMaxFillerCopies) continue;
        ++counts[letter];
        letters += letter;
    }
    for (int attempt = 0; attempt < kShuffleTries; ++attempt) {
        // A Fisher-Yates shuffle: each position from the end swaps with one at or before it,
        // itself included, so that no order is favoured. A further attempt starts from the order
        // the last one left.
        for (size_t i = letters.size() - 1; i > 0; --i) {
            size_t j = rng.below(static_cast<uint32_t>(i + 1));
            std::swap(letters[i], letters[j]);
        }
        bool shows = std::any_of(hidden.begin(), hidden.end(),
                                 [&](const std::string& word) { return letters.find(word) != std::string::npos; });
        if (!shows) {
            out->clear();
            for (char c : letters) out->push_back(std::string(1, c));
            return true;
        }
    }
    return false;
}

// buildPack() passes the question's place in the pack, from 1, not its line: a new comment line
// keeps the letters, while an inserted question changes those after it. The multiplier is odd, so
// different numbers within a pack give different seeds once the product is cut to 32 bits.
uint32_t questionSeed(const std::string& packName, int number) {
    return fnv1a(packName) ^ static_cast<uint32_t>(static_cast<uint64_t>(number) * 2654435761u);
}

bool spellable(const std::string& answer, const std::vector<std::string>& letters) {
    std::map<char, int> have;
    for (const std::string& l : letters)
        if (l.size() == 1) ++have[l[0]];
    // Each letter uses up a button: BOOK with a single O fails at the second one, when the count
    // falls to -1. A letter without a button starts at 0 and fails at once.
    for (char c : answer)
        if (c != ' ' && --have[c] < 0) return false;
    return true;
}

// Expects the answer and picture words in upper case, as readQuestionsFile() leaves them, because
// lettersOnly() drops lower-case letters.
bool makeLetters(PackQuestion& q, const std::string& packName, int number, std::string* problem) {
    std::string letters = lettersOnly(q.answer);
    std::vector<std::string> hidden = {letters};
    for (const std::string& word : {q.word1, q.word2}) {
        std::string w = lettersOnly(word);
        // Shorter picture words are not hidden: a single letter that stands on a button would show
        // in every order, and the question could never be built.
        if (w.size() >= 3) hidden.push_back(w);
    }
    std::string where = "line " + std::to_string(q.line) + ": ";
    if (!candidateLetters(letters, hidden, questionSeed(packName, number), &q.letters)) {
        *problem = where + "no order of the letter buttons hides " + q.answer + " and its picture words";
        return false;
    }
    // An answer with more letters than there are buttons gets no fillers and comes out too long;
    // the size test catches it.
    if (q.letters.size() != static_cast<size_t>(kLetterButtons) || !spellable(q.answer, q.letters)) {
        *problem = where + q.answer + " cannot be spelled from its letter buttons";
        return false;
    }
    return true;
}

bool readQuestionsFile(const std::string& text, QuestionsFile* out, std::string* problem) {
    *out = QuestionsFile();
    if (text.size() > kMaxQuestionsFileBytes) {
        *problem = "the questions file is larger than " + std::to_string(kMaxQuestionsFileBytes / 1024) + " KiB";
        return false;
    }
    std::map<std::string, int> asked;
    std::stringstream lines(text);
    std::string raw;
    int number = 0;
    while (std::getline(lines, raw)) {
        // Counts blank and comment lines too, so that messages give the line an editor shows.
        ++number;
        std::string where = "line " + std::to_string(number) + ": ";
        auto fail = [&](const std::string& why) {
            *problem = where + why;
            return false;
        };
        // Removed before the control character check, which would otherwise refuse each line of a
        // file with Windows line ends.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (utf8Length(raw) < 0) return fail("not UTF-8 text");
        for (unsigned char c : raw)
            if ((c < 0x20 && c != '\t') || c == 0x7f) return fail("holds a control character");
        std::string line = trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (lower(line.substr(0, 6)) == "title:") {
            if (!out->title.empty()) return fail("a second title line");
            out->title = trim(line.substr(6));
            long length = utf8Length(out->title);
            if (length < 1 || static_cast<size_t>(length) > kMaxPackTitle)
                return fail("the title must be 1 to " + std::to_string(kMaxPackTitle) + " characters");
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|')) fields.push_back(trim(field));
        // getline leaves out an empty last field. With it added, three fields and a closing bar
        // count as four, so the complaint is about the empty meaning and not about the number of
        // fields.
        if (line.back() == '|') fields.push_back("");
        if (fields.size() != 4 && fields.size() != 6)
            return fail("expected ANSWER | PICTURE WORD 1 | PICTURE WORD 2 | MEANING [| PICTURE FILE 1 | PICTURE FILE 2], "
                        "found " + std::to_string(fields.size()) + " fields");
        if (static_cast<int>(out->questions.size()) >= kMaxPackQuestions)
            return fail("more than " + std::to_string(kMaxPackQuestions) + " questions in one pack");
        PackQuestion q;
        q.line = number;
        q.answer = upper(fields[0]);
        if (!isAnswer(q.answer)) return fail("the answer may hold only the letters A-Z and single spaces");
        size_t letters = lettersOnly(q.answer).size();
        if (letters > static_cast<size_t>(kMaxAnswerLetters))
            return fail(q.answer + " has " + std::to_string(letters) + " letters; the answer row shows at most " +
                        std::to_string(kMaxAnswerLetters));
        for (int i = 1; i <= 2; ++i) {
            const std::string& word = fields[i];
            if (!isPictureWord(word))
                return fail("picture word " + std::to_string(i) + " must be 1 to " + std::to_string(kMaxPictureWord) +
                            " letters, digits, spaces or '-'");
        }
        q.word1 = upper(fields[1]);
        q.word2 = upper(fields[2]);
        q.meaning = fields[3];
        long meaning = utf8Length(q.meaning);
        if (meaning < 1 || static_cast<size_t>(meaning) > kMaxMeaning)
            return fail("the meaning must be 1 to " + std::to_string(kMaxMeaning) + " characters");
        // The meaning is a paid hint; it must not give the answer away, nor name a picture and
        // make the caption hints pointless (the chapters' rule).
        if (lettersOnly(upper(q.meaning)).find(lettersOnly(q.answer)) != std::string::npos)
            return fail("the meaning gives " + q.answer + " away");
        // Only whole words count here, so a picture word CAT does not rule out "education".
        for (const std::string& word : {q.word1, q.word2})
            if (namesWord(q.meaning, lower(lettersOnly(word))))
                return fail("the meaning names the picture word " + word);
        // Checks the form of the names only; buildPack() finds out whether the files exist. With
        // six fields both names must be given, as an empty one fails.
        if (fields.size() == 6) {
            for (int i = 4; i <= 5; ++i)
                if (!isPicturePath(fields[i]))
                    return fail("picture file " + std::to_string(i - 3) + " '" + fields[i] +
                                "' is not a plain file name inside the folder");
            q.picture1 = fields[4];
            q.picture2 = fields[5];
        }
        // Spaces are dropped, so ICE CREAM and ICECREAM count as the same answer.
        std::string key = lettersOnly(q.answer);
        if (asked.count(key)) return fail(q.answer + " is asked already at line " + std::to_string(asked[key]));
        asked[key] = number;
        out->questions.push_back(q);
    }
    if (out->questions.empty()) {
        *problem = "no questions (one a line: ANSWER | PICTURE WORD 1 | PICTURE WORD 2 | MEANING)";
        return false;
    }
    return true;
}

int64_t buildPack(Store& store, const std::string& dir, const std::string& media, std::string* problem,
                  bool* fileFailure) {
    if (fileFailure) *fileFailure = false;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        *problem = dir + " is not a folder";
        return 0;
    }
    fs::path folder = fs::canonical(dir, ec);
    fs::path questionsPath = folder / kQuestionsFileName;
    std::string shown = (fs::path(dir) / kQuestionsFileName).string();
    std::string text;
    bool tooLarge = false;
    if (!fs::is_regular_file(questionsPath, ec) ||
        !readFile(questionsPath, kMaxQuestionsFileBytes, &text, &tooLarge)) {
        *problem = tooLarge ? shown + ": larger than " + std::to_string(kMaxQuestionsFileBytes / 1024) + " KiB"
                            : "cannot read " + shown;
        return 0;
    }
    QuestionsFile file;
    if (!readQuestionsFile(text, &file, problem)) {
        *problem = shown + ": " + *problem;
        return 0;
    }
    const std::string packName = folder.filename().string();

    // Every picture is found, read and checked, and every question's letters made, before
    // anything is written.
    std::vector<Picture> pictures;
    std::map<std::string, size_t> bySource;
    std::vector<std::pair<size_t, size_t>> shownBy;  // per question: its two pictures
    std::set<std::string> names;
    for (size_t n = 0; n < file.questions.size(); ++n) {
        PackQuestion& q = file.questions[n];
        std::string where = shown + ": line " + std::to_string(q.line) + ": ";
        size_t chosen[2];
        for (int i = 0; i < 2; ++i) {
            const std::string& given = i == 0 ? q.picture1 : q.picture2;
            const std::string& word = i == 0 ? q.word1 : q.word2;
            std::optional<std::string> found;
            std::string tried;
            if (!given.empty()) {
                found = resolveMediaPath(folder.string(), given);
                tried = given;
            } else {
                std::string stem = lower(word);
                std::replace(stem.begin(), stem.end(), ' ', '-');
                for (const char* ext : {".png", ".jpg", ".jpeg"}) {
                    if (!found) found = resolveMediaPath(folder.string(), stem + ext);
                }
                tried = stem + ".png or " + stem + ".jpg";
            }
            if (!found) {
                *problem = where + "no picture " + tried + " in " + dir;
                return 0;
            }
            auto known = bySource.find(*found);
            if (known != bySource.end()) {
                chosen[i] = known->second;
                continue;
            }
            Picture p;
            p.source = *found;
            if (!readFile(p.source, kMaxPackPictureBytes, &p.bytes, &tooLarge) || p.bytes.empty()) {
                *problem = where + "picture " + tried +
                           (tooLarge ? " is larger than " + std::to_string(kMaxPackPictureBytes >> 20) + " MiB"
                                     : " cannot be read");
                return 0;
            }
            // Decoded whole, as the game will: a cut or damaged file is refused here, and one
            // larger than the game shows it is published scaled down.
            PackPicture prepared;
            std::string why;
            if (!preparePackPicture(p.bytes, &prepared, &why)) {
                *problem = where + "picture " + fs::path(*found).filename().string() + ": " + why;
                return 0;
            }
            p.bytes = std::move(prepared.bytes);
            // Published under its own name in lower case, with the extension its bytes call for.
            std::string stem;
            for (char c : lower(p.source.stem().string()))
                if (isPlainNameChar(c) && c != '.') stem += c;
            if (stem.empty()) stem = "picture";
            stem = stem.substr(0, 60);
            std::string ext = prepared.png ? ".png" : ".jpg";
            p.name = stem + ext;
            for (int k = 2; names.count(p.name); ++k) p.name = stem + "-" + std::to_string(k) + ext;
            names.insert(p.name);
            bySource[*found] = pictures.size();
            chosen[i] = pictures.size();
            pictures.push_back(std::move(p));
        }
        shownBy.emplace_back(chosen[0], chosen[1]);
        if (!makeLetters(q, packName, static_cast<int>(n) + 1, problem)) {
            *problem = shown + ": " + *problem;
            return 0;
        }
    }

    PackRecord record;
    record.name = packName;
    record.title = file.title.empty() ? "New quiz pack" : file.title;
    record.questions = static_cast<int>(file.questions.size());
    fs::path packs = fs::path(media) / "packs";
    std::string failure;
    int64_t id = store.addPack(record, [&](int64_t newId, PackRecord* published) {
        std::string folderName = std::to_string(newId);
        std::string base = "packs/" + folderName + "/";
        // The pack as a document whose picture references start with `folder`.
        auto documentText = [&](const std::string& folder) {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
            w.StartObject();
            w.Key("arr");
            w.StartArray();
            for (size_t n = 0; n < file.questions.size(); ++n) {
                const PackQuestion& q = file.questions[n];
                w.StartArray();
                w.String((folder + pictures[shownBy[n].first].name).c_str());
                w.String((folder + pictures[shownBy[n].second].name).c_str());
                w.String(q.answer.c_str());
                w.StartArray();
                for (const std::string& l : q.letters) w.String(l.c_str());
                w.EndArray();
                w.String(q.word1.c_str());
                w.String(q.word2.c_str());
                w.String(q.meaning.c_str());
                w.EndArray();
            }
            w.EndArray();
            w.EndObject();
            return std::string(buffer.GetString(), buffer.GetSize());
        };
        // The recorded copy, queued inside notifications, names its pictures from the media root
        // (the server completes them with its media address as it hands a push out). The file
        // beside the pictures names them relative to itself, so that a game fetching it as a
        // linked pack from wherever the media are served finds them next to it.
        published->content = documentText(base);
        const std::string fileContent = documentText("");
        published->document = base + "pack.json";
        // The same check a queued pack passes, so that a built pack always queues.
        std::string payload, why;
        int questions = 0;
        if (!buildPackNotification(published->content, record.title, "", &payload, &questions, &why)) {
            failure = "the pack document came out wrong: " + why;
            return false;
        }

        // Written beside the final folder and moved into place whole.
        std::error_code fe;
        fs::create_directories(packs, fe);
        std::string tag = std::to_string(getpid());
        fs::path work = packs / ("." + folderName + "-" + tag + ".part");
        fs::path target = packs / folderName;
        fs::remove_all(work, fe);
        fs::create_directories(work, fe);
        auto put = [&](const std::string& name, const std::string& bytes) {
            std::ofstream f(work / name, std::ios::binary);
            f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            f.close();
            return static_cast<bool>(f);
        };
        bool written = !fe;
        for (const Picture& p : pictures) written = written && put(p.name, p.bytes);
        written = written && put("pack.json", fileContent);
        if (written && fs::exists(target, fe)) {
            // Left by a database that was thrown away: this id is new to the database in use.
            fs::path old = packs / ("." + folderName + "-" + tag + ".old");
            fs::rename(target, old, fe);
            if (!fe) fs::remove_all(old, fe);
        }
        if (written && !fe) fs::rename(work, target, fe);
        if (!written || fe) {
            if (fileFailure) *fileFailure = true;
            failure = "cannot write the pack into " + target.string() + (fe ? ": " + fe.message() : "");
            fs::remove_all(work, fe);
            return false;
        }
        return true;
    });
    if (id == 0) *problem = failure.empty() ? "cannot record the pack: " + Store::lastError() : failure;
    return id;
}

}  // namespace glimzo::server
