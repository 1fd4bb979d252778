/*
 * Splits and counts UTF-8 text by stepping from character to character with charLength(), which
 * returns at least 1 inside the string, so the loops here always reach the end.
 */
#include "engine/widgets/Utf8.h"

namespace engine {
namespace utf8 {

size_t charLength(const std::string& s, size_t i) {
    if (i >= s.size()) return 0;
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = 1;
    // Bytes 0x80 to 0xC1 and those above 0xF4 cannot start a character, so they keep a length of
    // 1.
    if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else if (c >= 0xE0)
        n = (c <= 0xEF) ? 3 : 1;
    else if (c >= 0xC2)
        n = 2;
    // A sequence cut off by the end of the string counts byte by byte: a final E4 BD is two
    // characters.
    if (n == 1 || i + n > s.size()) return 1;
    // Every continuation byte must be 10xxxxxx, else the lead byte stands alone.
    for (size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    }
    return n;
}

size_t length(const std::string& s) {
    size_t count = 0;
    for (size_t i = 0; i < s.size(); i += charLength(s, i)) ++count;
    return count;
}

std::string truncate(const std::string& s, size_t count) {
    size_t i = 0;
    for (size_t n = 0; n < count && i < s.size(); ++n) i += charLength(s, i);
    return s.substr(0, i);
}

std::string dropLast(const std::string& s) {
    size_t last = 0;
    for (size_t i = 0; i < s.size(); i += charLength(s, i)) last = i;
    return s.substr(0, s.empty() ? 0 : last);
}

std::vector<std::string> characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = charLength(s, i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace utf8
}  // namespace engine
