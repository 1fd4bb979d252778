// The two install checks of a promotion event: when the application comes back to the
// foreground, and each time the main menu is built. A check that finds the promoted game
// installed pays the reward at that moment (PromotionEvents::completeInstall) and then
// tells the player; the dialog's "OK" only closes it. Used by GameApplication and HelloWorld.
#pragma once

namespace engine {
class Node;
}

namespace InstallCheck {

// The foreground check: for an install event (id set, type 0) that the player was sent to
// install, pays when the game is installed, else asks whether it is.
void onForeground();

// The menu check (any id): pays when an install event waiting for its install finds the game
// installed, and shows the reward on `menu`. True when it paid.
bool onMenuBuild(engine::Node* menu);

}  // namespace InstallCheck
