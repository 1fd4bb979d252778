// The resource files that more than one screen draws or plays, each named once. Screens name
// their own pictures where they build them; a file two units share is named here, so changing
// it is one edit.
#pragma once

namespace Assets {
// The game's one font family (every label and button title), found through fontconfig, which
// substitutes its own choice of sans-serif when Liberation Sans is not installed.
inline constexpr const char* kFont = "Liberation Sans";
// The touch-began sound of every button.
inline constexpr const char* kButtonSound = "sound/button.mp3";
// Backgrounds and frames.
inline constexpr const char* kPlayBackground = "res/background_play.png";
inline constexpr const char* kDialogFrame = "res/bg_dialog.png";
inline constexpr const char* kMessageFrame = "res/trelmo/bg_trelmo.png";
inline constexpr const char* kRibbon = "res/ruybang.png";
inline constexpr const char* kTextButton = "res/btn_next.png";
// The coin, and the bar that carries the coin count or the level number.
inline constexpr const char* kCoin = "res/coin.png";
inline constexpr const char* kBar = "res/bar.png";
// The top bar's buttons.
inline constexpr const char* kSettingsButton = "res/settings.png";
inline constexpr const char* kBackButton = "res/back.png";
}  // namespace Assets
