// Small UTF-8 helpers for text that players type and labels draw: counting characters, cutting
// a string to a number of characters, dropping the last character. Used by Label and EditBox.
// Malformed bytes count as one character each, so hostile input can never split into nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine {
namespace utf8 {

// Byte length of the character starting at `s[i]` (1 for a malformed or truncated sequence).
size_t charLength(const std::string& s, size_t i);
// Number of characters in `s`.
size_t length(const std::string& s);
// The first `count` characters of `s`.
std::string truncate(const std::string& s, size_t count);
// `s` without its last character (empty stays empty).
std::string dropLast(const std::string& s);
// `s` split into characters, each a string of its bytes.
std::vector<std::string> characters(const std::string& s);

}  // namespace utf8
}  // namespace engine
