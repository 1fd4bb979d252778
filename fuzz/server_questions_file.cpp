// A quiz pack's questions file as `admin pack build` reads it. A file it accepts must hold only
// questions the game can show (answers of 1 to 12 letters A-Z), and letters made for them must
// spell each answer.
#include <cstdlib>

#include "fuzz/FuzzSupport.h"
#include "server/PackBuild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    glimzo::server::QuestionsFile file;
    std::string problem;
    if (!glimzo::server::readQuestionsFile(fuzz::text(data, size), &file, &problem)) {
        if (problem.empty()) std::abort();
        return 0;
    }
    if (file.questions.empty()) std::abort();
    int number = 0;
    for (glimzo::server::PackQuestion& q : file.questions) {
        size_t letters = 0;
        for (char c : q.answer) {
            if (c >= 'A' && c <= 'Z') ++letters;
            else if (c != ' ') std::abort();
        }
        if (letters < 1 || letters > static_cast<size_t>(glimzo::server::kMaxAnswerLetters)) std::abort();
        if (glimzo::server::makeLetters(q, "fuzz", ++number, &problem) &&
            (q.letters.size() != static_cast<size_t>(glimzo::server::kLetterButtons) ||
             !glimzo::server::spellable(q.answer, q.letters)))
            std::abort();
    }
    return 0;
}
