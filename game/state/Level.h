// One puzzle: two pictures, the hidden word, the letters offered on the buttons, two picture
// captions and the word's meaning. Made by LevelManager from a chapter file, or filled by the quiz
// packs from a downloaded question; the puzzle scene owns the record it is handed.
#pragma once

#include <string>
#include <vector>

class Level {
public:
    // The most letters an answer row shows (12 slots span the design width at the row's scale)
    // and the most letter buttons the two button rows hold. Longer content is malformed.
    static constexpr size_t kMaxAnswerLetters = 12;
    static constexpr size_t kMaxCandidates = 12;

    // The answer's letters without its spaces: one answer slot each.
    static std::string lettersOf(const std::string& answer);

    Level() = default;

    // Sets the picture name as written in the chapter file; the displayed path follows it into "figures/".
    void setPicName1(std::string name);
    void setPicName2(std::string name);
    // Points only the displayed picture elsewhere (downloaded quiz pictures).
    void setFileName1(std::string path);
    void setFileName2(std::string path);
    // The hidden word as written in the file (it may contain spaces).
    void setAnswer(std::string answer);
    // Caption revealed under the first picture by its hint.
    void setFirstPhoto(std::string caption);
    // Caption revealed under the second picture by its hint.
    void setSecondPhoto(std::string caption);
    // The word's meaning, shown by its hint and after a win.
    void setSuggest(std::string meaning);
    // Appends one letter button's text to the pool, in file order.
    void addToCandicate(std::string letter);

    // Copies of the members.
    std::string getPicName1() const { return picName1; }
    std::string getPicName2() const { return picName2; }
    std::string getFileName1() const { return fileName1; }
    std::string getFileName2() const { return fileName2; }
    std::string getAnswer() const { return answer; }
    std::string getFirstPhoto() const { return firstPhoto; }
    std::string getSecondPhoto() const { return secondPhoto; }
    std::string getSuggest() const { return suggest; }
    std::vector<std::string> getCandicate() const { return candicate; }

private:
    std::string picName1;
    std::string picName2;
    std::string fileName1;
    std::string fileName2;
    std::string answer;
    std::string firstPhoto;
    std::string secondPhoto;
    std::string suggest;
    std::vector<std::string> candicate;
};
