// UTF-8 repair for text from outside (payloads, requests, files) before it goes into JSON or a
// log: the desktop plug-ins and the server both write only valid UTF-8.
#pragma once

#include <string>

namespace engine {

// `text` with every byte sequence that is not valid UTF-8 (stray bytes, overlong forms,
// surrogates, code points past U+10FFFF, cut-off sequences) replaced by U+FFFD.
std::string validUtf8(const std::string& text);

}  // namespace engine
