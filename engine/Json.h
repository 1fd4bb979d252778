// One way to read JSON that comes from outside the program (resource files, stored values,
// notifications, server answers). The parse is iterative, so no input can exhaust the stack, and
// it refuses nesting deeper than a limit, so the document handed back is safe to walk recursively.
// Every reader of outside JSON in the engine, the platform layer and the game goes through it.
#pragma once

#include <rapidjson/document.h>

#include <cstddef>
#include <string>

namespace engine {

// Arrays and objects nested deeper than this are refused. No file or answer of ours comes near it.
constexpr unsigned kJsonMaxDepth = 64;

// Parses `size` bytes at `data` as one JSON text into `doc` (standard JSON: no comments, no
// trailing commas, nothing after the value). True on success. On failure `doc` is null and, when
// `why` is given, it holds a short reason with the byte offset, e.g. "nesting deeper than 64 at
// offset 65" or "Invalid value. at offset 0", ready for a log line.
bool parseJson(rapidjson::Document& doc, const char* data, size_t size, std::string* why = nullptr,
               unsigned maxDepth = kJsonMaxDepth);
bool parseJson(rapidjson::Document& doc, const std::string& text, std::string* why = nullptr,
               unsigned maxDepth = kJsonMaxDepth);

}  // namespace engine
