// The interstitial chances the screens pass to the ad rules (Trelmo::showAdmob): out of 10, how
// likely an interstitial is at each point where one may open. Named here so each point says which
// it is, and the figures can be compared in one place.
#pragma once

namespace AdChance {
// The puzzle screen is built (also when the spacing rule would hold it back).
inline constexpr int kPuzzleOpened = 8;
// "NEXT" on the result overlay lays out the next puzzle.
inline constexpr int kNextPuzzle = 7;
// The main menu is built.
inline constexpr int kMainMenu = 6;
// The level selection is opened from the puzzle screen or the settings dialog.
inline constexpr int kLevelSelection = 10;
}  // namespace AdChance
