// Shows a letter on a sprite from the letter frames of the puzzle sprite sheet (frame "A.png" for
// A). A letter without a frame in the sheet is drawn as text in its place, with one log line, so a
// content slip never leaves a blank button or slot. Used by the letter buttons and answer slots.
#pragma once

#include <string>

namespace engine {
class Sprite;
}

// The frame name of a letter: the letter followed by ".png".
std::string letterFrameName(const std::string& letter);

// Makes `sprite` show `letter`: its frame when the sheet has one, otherwise a text fallback sized
// like a letter frame. Returns false when the fallback was used.
bool showLetter(engine::Sprite* sprite, const std::string& letter);
