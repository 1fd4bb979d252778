// A test screen with one of each widget drawn from the game's own pictures, saved as PNG in the
// build folder (widgets_screen*.png) so a person can look at it, and checked for the few things
// a broken drawing gets wrong: panels where they belong, titles inside their buttons, list rows
// clipped to the list.
#include <cstdlib>

#include "engine/FileUtils.h"
#include "engine/Harness.h"
#include "engine/Label.h"
#include "engine/NineSliceSprite.h"
#include "engine/ParticleBurst.h"
#include "engine/widgets/Button.h"
#include "engine/widgets/EditBox.h"
#include "engine/widgets/ImageView.h"
#include "engine/widgets/ListView.h"
#include "widgets_fixture.h"

using namespace engine;

namespace {

class WidgetScreenTest : public widgets_test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The resource folder from the environment, else the one beside this source file.
        const char* fromEnv = std::getenv("GLIMZO_RESOURCES");
        std::string resources = fromEnv ? fromEnv : "";
        if (resources.empty()) {
            std::string here = __FILE__;
            resources = here.substr(0, here.rfind("/tests/")) + "/Resources";
        }
        if (!FileUtils::getInstance().fileExists(resources + "/res/bg_dialog.png"))
            GTEST_SKIP() << "the game's pictures are not available under " << resources;
        FileUtils::getInstance().setResourceDir(resources);
    }

    // The selection screen's list: chapter rows and level rows with their buttons.
    RefPtr<ListView> makeList() {
        auto list = ListView::create();
        list->setDirection(ListDirection::Vertical);
        list->setScrollBarEnabled(false);
        list->setBounces(true);
        list->setContentSize(Size(605, 460));  // the third level row is cut by the lower edge (y 790)
        list->setAnchorPoint(Vec2(0.5f, 1.0f));
        list->setPosition(360, 1250);
        for (int c = 1; c <= 3; ++c) {
            auto chapter =
                ImageView::create(c == 1 ? "res/stage/chapter_open.png" : "res/stage/chapter_lock.png");
            chapter->setTouchEnabled(true);
            auto label = Label::createSystemFont("CHAPTER " + std::to_string(c), "Arial", 40);
            label->setTextColor(Color4B(0, 0, 0, 255));
            label->setPosition(chapter->contentSize().width / 2, chapter->contentSize().height / 2);
            chapter->addChild(label.get());
            list->appendItem(chapter.get());
            if (c != 1) continue;
            for (int n = 1; n <= 4; ++n) {
                auto row = ImageView::create("res/stage/empty_level.png");
                row->setTouchEnabled(true);
                auto bar = ImageView::create("res/stage/bar_level.png");
                bar->setPosition(row->contentSize().width / 2, row->contentSize().height / 2);
                row->addChild(bar.get());
                auto text = Label::createSystemFont("Level " + std::to_string(n), "Arial", 40);
                text->setTextColor(Color4B(0, 0, 0, 255));
                text->setPosition(100, 68);
                bar->addChild(text.get());
                auto button = n < 3 ? Button::create("res/stage/restart.png", "res/stage/restart_1.png")
                                    : Button::create("res/stage/start.png", "res/stage/start_1.png");
                button->setPosition(458, 68);
                bar->addChild(button.get());
                list->appendItem(row.get());
            }
        }
        return list;
    }
};

}  // namespace

TEST_F(WidgetScreenTest, everyWidgetDrawsWhereItStands) {
    auto list = makeList();
    scene_->addChild(list.get());

    // A dialog panel with a wrapped body text and two text buttons.
    auto panel = NineSliceSprite::create("res/trelmo/bg_trelmo.png");
    panel->setContentSize(Size(660, 560));
    panel->setPosition(360, 340);
    scene_->addChild(panel.get());
    auto title = Label::createTrueType("Info", "Liberation Sans", 60, Size(400, 0), TextAlignment::Center);
    title->setLineSpacing(15);
    title->setPosition(330, 560 - 80);
    panel->addChild(title.get());
    auto body =
        Label::createTrueType("A long body text wraps at six hundred points and stays centred on its middle.",
                             "Liberation Sans", 40, Size(600, 0), TextAlignment::Left);
    body->setLineSpacing(15);
    body->setPosition(330, 560 - 250);
    panel->addChild(body.get());
    RefPtr<Button> buttons[2];
    const char* titles[2] = {"Yes", "No"};
    for (int i = 0; i < 2; ++i) {
        buttons[i] = Button::create("res/trelmo/framebutton.png", "res/trelmo/framebutton_click.png");
        buttons[i]->setScale(1.4f);
        buttons[i]->setTitleFontName("Liberation Sans");
        buttons[i]->setTitleFontSize(25);
        buttons[i]->setTitleText(titles[i]);
        buttons[i]->enableTitleOutline(Color4B(0, 0, 0, 255), 2);
        buttons[i]->setPosition(660 * (i == 0 ? 0.3f : 0.7f), 60);
        panel->addChild(buttons[i].get());
    }

    // The gift-code field, typed into, and a burst of stars.
    auto field = EditBox::create(Size(600, 119), "res/itemhelp.png");
    field->setPosition(360, 715);
    field->setFontSize(60);
    field->setPlaceHolder("Enter code here");
    field->setMaxLength(15);
    scene_->addChild(field.get());
    auto stars = ParticleBurst::create("res/star_0.png", 0.3f, 100, true);
    stars->setScale(1.1f);
    stars->setPosition(600, 80);
    scene_->addChild(stars.get());

    wait(0.25);
    draw();
    save("widgets_screen.png");

    // The third level row (y 692..838) shows above the list's lower edge (y 790) and not below it.
    const Color4B clear(40, 40, 60, 255);
    EXPECT_FALSE(widgets_test::near(pixel(300, 795), clear, 2));
    EXPECT_TRUE(widgets_test::near(pixel(300, 785), clear, 2));
    // Titles sit inside their buttons; the body text stays inside the panel.
    for (auto& b : buttons) {
        Rect box = b->worldBoundingBox();
        Rect titleBox = b->nodeToWorldTransform().applyToRect(b->titleLabel()->boundingBox());
        EXPECT_TRUE(box.containsPoint(titleBox.origin) &&
                    box.containsPoint(Vec2(titleBox.maxX(), titleBox.maxY())));
    }
    EXPECT_GT(body->lines().size(), 1u);
    EXPECT_LE(body->worldBoundingBox().maxX(), panel->worldBoundingBox().maxX());
    EXPECT_GE(body->worldBoundingBox().minX(), panel->worldBoundingBox().minX());

    // "Yes" held down (its pressed picture) while the list is dragged up by one row.
    const Vec2 yes = Harness::centreOf(buttons[0].get());
    press(yes.x, yes.y);
    EXPECT_EQ(buttons[0]->currentLook(), Button::Look::Pressed);
    dispatcher().dispatchTouch(Phase::Began, 1, {360, 1000});
    dispatcher().dispatchTouch(Phase::Moved, 1, {360, 1060});
    dispatcher().dispatchTouch(Phase::Moved, 1, {360, 1146});
    draw();
    save("widgets_screen_pressed.png");
    release(yes.x, yes.y);
    dispatcher().dispatchTouch(Phase::Cancelled, 1, {360, 1146});
    EXPECT_NEAR(list->scrollOffset(), 146, 1);

    // Focused and typed into: the text in the font colour and the caret after it.
    tap(360, 715);
    dispatcher().dispatchTextInput("GIFT2024");
    draw();
    save("widgets_screen_editing.png");
    EXPECT_EQ(field->getText(), "GIFT2024");
    EXPECT_TRUE(field->isCaretShown());
}
