// The media folder: the pictures of house ads and events, quiz-pack pictures and documents.
// The HTTP layer serves it read-only under "/media/"; the admin tool copies files into it.
// Every name that reaches the disk is checked here, so no request leaves the folder.
#pragma once

#include <optional>
#include <string>

#include "protocol/Codes.h"

namespace glimzo::server {

// The file for a request path below "/media/" ("ads/1.jpg"), or nothing when the path is not a
// plain relative name (empty, ".", "..", hidden or odd characters) or leads outside `root`.
std::optional<std::string> resolveMediaPath(const std::string& root, const std::string& relative);

// The content type named by a file's extension.
std::string mediaContentType(const std::string& path);

// Letters, digits, '.', '_' and '-': the characters of names that reach the disk or a query.
using protocol::isPlainNameChar;

// True for a name made only of letters, digits, '.', '_' and '-', not starting with '.'.
bool isPlainFileName(const std::string& name);

// Copies `source` into `root`/`folder`/`name`, making folders as needed; the relative path on
// success, nothing with `error` set otherwise.
std::optional<std::string> copyIntoMedia(const std::string& root, const std::string& folder, const std::string& name,
                                         const std::string& source, std::string* error);

// An address of a media item: `image` as it is when it is a full http(s) address, else the
// public base address followed by "/media/" and the relative path.
std::string mediaUrl(const std::string& publicBase, const std::string& image);

}  // namespace glimzo::server
