// The system clipboard for text: what a "copy" button puts there. Backed by SDL's clipboard
// when the video system runs; otherwise (or when SDL refuses) the text is kept in this process,
// so headless runs and tests read back what was copied. Main thread only.
#pragma once

#include <string>

namespace engine {

class Clipboard {
public:
    // Puts `text` on the clipboard; false when only this process holds it (no video system, or
    // SDL refused: one log line).
    static bool setText(const std::string& text);
    // The clipboard's text, or the text kept in this process; empty when there is none.
    static std::string text();
    // Forgets the text kept in this process (tests start clean), and refuses no more.
    static void reset();
    // From now on every setText fails as when the system refuses the text (tests of what the
    // player is told then; a desktop under test always has a clipboard that takes it).
    static void refuseForTests(bool refuse);
};

}  // namespace engine
