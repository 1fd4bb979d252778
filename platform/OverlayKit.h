// Building blocks for the desktop's own overlays (simulated ads, alert boxes): filled boxes, text
// and flat buttons made of engine nodes, plus a touch handler for an overlay root that swallows
// touches and reports which of its buttons a tap ended on, one-line texts cut to a width, and the
// stacking order of the overlays. Used by DesktopAds, AlertBox and PushBanner.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/Scene.h"

namespace platform {

// Stacking of the desktop's overlays (their root's z-order when added to the director): alerts
// and the banner ad at the bottom, the notification banner above them, full-screen ads on top.
constexpr int kOverlayLayerAlerts = 0;
constexpr int kOverlayLayerNotificationBanner = 10;
constexpr int kOverlayLayerFullScreenAds = 20;

// A box of `size` with its bottom-left corner at `origin` (parent coordinates).
engine::RefPtr<engine::ColorLayer> makeBox(const engine::Color4B& fill, const engine::Rect& frame,
                                           const std::string& name = "");

// A centred text of `fontSize` wrapped at `width` (0: one line), its middle at `centre`.
engine::RefPtr<engine::Label> makeText(const std::string& text, float fontSize, const engine::Color4B& color,
                                       const engine::Vec2& centre, float width = 0);

// The same text on one line, cut with an ellipsis where it would be wider than `maxWidth` (line
// breaks and tabs in it become spaces), its middle at `centre`.
engine::RefPtr<engine::Label> makeLineTextCentred(const std::string& text, float fontSize,
                                                  const engine::Color4B& color, const engine::Vec2& centre,
                                                  float maxWidth);

// The font file of overlays meant to look part of the game (the notification banner): the game's
// own family (Liberation Sans) when installed, else the wide-coverage font the other overlays use.
std::string gameFont();

// A one-line text in `font`, its left end's middle at `leftMiddle`, cut with an ellipsis where it
// would be wider than `maxWidth` (line breaks and tabs in it become spaces).
engine::RefPtr<engine::Label> makeLineText(const std::string& text, const std::string& font, float fontSize,
                                           const engine::Color4B& color, const engine::Vec2& leftMiddle,
                                           float maxWidth);

// `text` on one line, cut on a character boundary and ended with an ellipsis so that it measures
// at most `maxWidth` in `style` (whose font file must be resolved, as a label's is).
std::string ellipsize(const std::string& text, const engine::TextStyle& style, float maxWidth);

// A flat button: a filled box with a centred title.
engine::RefPtr<engine::ColorLayer> makeButton(const std::string& title, const engine::Rect& frame,
                                              const engine::Color4B& fill, const std::string& name);

// Listens on `root` (an overlay): every touch is taken (when `coverAll`) or only those inside
// `root`. When a touch that began on one of `buttons` also ends on it, `onTap(index)` runs;
// `-1` means a tap that ended elsewhere inside the root. `alive` guards against a dead owner.
void listenForTaps(engine::Node* root, bool coverAll, std::vector<engine::Node*> buttons,
                   std::function<void(int index)> onTap, std::weak_ptr<bool> alive);

// Listens for keys on `root` (an overlay) and keeps every key from the game while it is shown;
// Escape (or the phone's back key) runs `onBack`, as Back does everywhere in the game.
void listenForBack(engine::Node* root, std::function<void()> onBack, std::weak_ptr<bool> alive);

}  // namespace platform
