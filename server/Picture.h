// The pictures of a quiz pack, checked the way the game will read them: a PNG or JPEG decoded
// whole (a cut or damaged file is refused, not published), and one larger than the game ever
// shows it scaled down to kMaxPackPictureSide a side, so a pack of camera-sized pictures does not
// take the player's memory. libpng and libjpeg; no SDL. Used by the pack builder.
#pragma once

#include <string>

namespace glimzo::server {

// The game draws a quiz-pack picture at most this many pixels a side.
constexpr int kMaxPackPictureSide = 512;

struct PackPicture {
    std::string bytes;  // what to publish: the file as given, or the scaled picture
    bool png = true;    // PNG or JPEG (the format published, the same as given)
    int width = 0, height = 0;  // as published
    bool scaled = false;
};

// Decodes `bytes` whole (PNG or JPEG by its first bytes, both sides 1..4096) and scales it down
// to fit kMaxPackPictureSide when it is larger. False with `why` set ("the PNG data is cut
// short", "not a PNG or JPEG picture") otherwise.
bool preparePackPicture(const std::string& bytes, PackPicture* out, std::string* why);

}  // namespace glimzo::server
