// Reading quiz packs that come from outside: the opened push notification that carries a pack,
// and pack documents (the notification's own and a linked one fetched by address). Every check on
// their shape lives here, so the push listener, the state store and the fuzz target read alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/state/Level.h"

namespace QuizPack {

// The most questions one run holds, whatever its documents say: each question starts two
// picture downloads at once.
constexpr size_t kMaxQuestions = 200;

// What an opened notification carries, read in two stages: the envelope (notification, payload,
// title, additionalData) and the pack inside additionalData.
struct Notification {
    bool envelopeOk = false;
    bool packOk = false;
    // Why a stage failed, for the log line.
    std::string problem;
    // The pack document's text, and the address of a further document (may be empty).
    std::string quesArray;
    std::string link;
    // "size" when it is a string of decimal digits; otherwise hasSize is false.
    bool hasSize = false;
    int size = 0;
};
Notification readNotification(const std::string& json);

// A pack document: {"arr": [question, ...]}.
struct Document {
    // False when the text is no JSON at all (nothing of the run may change then).
    bool parsed = false;
    std::string problem;
    // The playable questions in order; their file names hold the picture addresses until the
    // pictures are saved.
    std::vector<std::unique_ptr<Level>> questions;
};
// Reads a document and keeps at most `room` questions. A question that cannot be played is
// skipped with one log line naming it (its place in "arr", from 0) and why. A document fetched
// from an address passes it as `base`: its relative picture references ("sun.png") are taken
// against it, as links in any web document are; a notification's own document has no base.
Document readDocument(const std::string& text, size_t room, const std::string& base = std::string());

}  // namespace QuizPack
