/*
 * Draws a chapter row and manages the chapter's level rows in the surrounding list. The levels
 * follow from the chapter number alone, and `expanded` records whether they stand directly below
 * the row, so the next tap either inserts or removes that block. Since folding shifts the rows
 * below, the caller passes the row's present index with the tap.
 */
#include "game/app/ItemChapter.h"

#include "game/app/ItemLevel.h"
#include "game/state/LevelManager.h"

namespace {
const char* const kOpen = "res/stage/chapter_open.png";
const char* const kLocked = "res/stage/chapter_lock.png";
const char* const kBar = "res/stage/bar_level.png";
const char* const kSystemFont = "Arial";
const float kFontSize = 40;
// Where a fold or an unfold leaves the list: the item's centre on the view's bottom-left corner.
const engine::Vec2 kJumpRatio(0, 0);
const engine::Vec2 kJumpAnchor(0.5f, 0.5f);
}  // namespace

engine::RefPtr<ItemChapter> ItemChapter::create(const std::string& picture, int chapterNumber) {
    engine::RefPtr<ItemChapter> item(new ItemChapter());
    if (!item->init(picture, chapterNumber)) return nullptr;
    item->setTouchEnabled(true);
    return item;
}

const char* ItemChapter::pictureFor(int chapter, int maxChapOpen) {
    return chapter <= maxChapOpen ? kOpen : kLocked;
}

// Levels are numbered from 1 through all chapters: chapter 3 starts at 25 * 2 + 1 = 51, and
// chapter 15 at 351, which with its 17 levels ends at 367.
int ItemChapter::firstLevel(int chapter) { return LevelManager::kLevelsPerChapter * (chapter - 1) + 1; }

int ItemChapter::levelCount(int chapter) {
    return chapter == LevelManager::kLastChapter ? LevelManager::kLevelsInLastChapter
                                                 : LevelManager::kLevelsPerChapter;
}

bool ItemChapter::init(const std::string& picture, int number) {
    chapterNumber = number;
    setName("chapter_" + std::to_string(number));
    loadTexture(picture);
    const engine::Size size = contentSize();
    engine::RefPtr<engine::Label> text =
        engine::Label::createSystemFont("CHAPTER " + std::to_string(number), kSystemFont, kFontSize);
    text->setTextColor(engine::Color4B(0, 0, 0, 255));
    text->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
    text->setPosition(size.width / 2, size.height / 2);
    addChild(text);
    label = text.get();
    setOpacityCascades(true);
    return true;
}

void ItemChapter::appendLevels(engine::ListView* list) {
    insertLevels(list, list->itemCount());
    expanded = true;
}

void ItemChapter::insertLevels(engine::ListView* list, size_t at) {
    const int first = firstLevel(chapterNumber);
    for (int i = 0; i < levelCount(chapterNumber); ++i) {
        engine::RefPtr<ItemLevel> row = ItemLevel::create(kBar, first + i);
        if (row) list->insertItem(row.get(), at + static_cast<size_t>(i));
    }
}

void ItemChapter::onSelectedItem(engine::ListView* list, int index) {
    if (!list || index < 0) return;
    const size_t at = static_cast<size_t>(index);
    const int count = levelCount(chapterNumber);
    if (expanded) {
        // Removing a row moves the next one up to at + 1, so the index stays the same for the
        // whole block; a rising index would skip every second row.
        for (int i = 0; i < count; ++i) list->removeItem(at + 1);
        list->jumpToItem(at + 3, kJumpRatio, kJumpAnchor);
        expanded = false;
        return;
    }
    insertLevels(list, at + 1);
    // For chapter 3 at index 2, levels 51 to 75 now fill indexes 3 to 27, and the jump goes to
    // index 7, level 55.
    list->jumpToItem(at + 5, kJumpRatio, kJumpAnchor);
    expanded = true;
}
