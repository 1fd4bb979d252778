// One chapter row of the chapter and level selection: "CHAPTER n" on the open or the locked
// picture. A tap unfolds the chapter's level rows right below it in the list, a second tap folds
// them away again. LevelScene builds the chapter rows and forwards the list's taps to them.
#pragma once

#include <string>

#include "engine/Label.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/ListView.h"

class ItemChapter : public engine::ImageView {
public:
    // A row for chapter `chapterNumber` (1 to 15) with the picture `picture`; null on failure.
    static engine::RefPtr<ItemChapter> create(const std::string& picture, int chapterNumber);
    // The open or locked picture of chapter `chapter` when "maxChapOpen" is `maxChapOpen`.
    static const char* pictureFor(int chapter, int maxChapOpen);
    // The number of levels of chapter `chapter`: 25, or 17 for the last one.
    static int levelCount(int chapter);
    // The first level of chapter `chapter`.
    static int firstLevel(int chapter);

    // Unfolds or folds this chapter; `index` is this row's place in `list`.
    void onSelectedItem(engine::ListView* list, int index);
    // Appends this chapter's level rows at the end of `list` (used while building the list).
    void appendLevels(engine::ListView* list);

    int chapterNumber = 0;
    engine::Label* label = nullptr;
    bool expanded = false;

protected:
    ItemChapter() = default;
    bool init(const std::string& picture, int number);

private:
    // Puts this chapter's level rows into `list` from index `at` on.
    void insertLevels(engine::ListView* list, size_t at);
};
