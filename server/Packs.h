// Quiz packs as the push channel carries them: the notification text built around a pack
// document (checked question by question), and the completion of the addresses inside it.
// Used by the admin tool (`push queue`, the demo) and by whatever delivers queued pushes.
#pragma once

#include <string>

#include "protocol/Codes.h"

namespace glimzo::server {

// Checks a pack document ({"arr": [question, ...]}, each question an array of at least 4 items:
// two picture addresses, the answer, the letters, then optional picture words and hint) and
// wraps it in a notification {"notification": {"payload": {"title", "additionalData":
// {"quesArray": document text, "link", "size"}}}}, with "body" = `body`, or packMessage() of its
// question count when `body` is empty; "size" is the document's question count unless
// `declaredSize` is above 0 (a linked pack's questions are counted in). False with `problem`
// set for a bad document.
bool buildPackNotification(const std::string& document, const std::string& title, const std::string& link,
                           std::string* payload, int* questions, std::string* problem,
                           const std::string& body = std::string(), int declaredSize = 0);

// The line under a pack's title: "3 new puzzles to play".
std::string packMessage(int questions);

// Picture addresses in a queued notification may name files of the media folder
// ("packs/sample/sun.png"); the game needs full addresses. Returns the notification with every
// such address (and a relative "link") completed with `mediaBase` + "/media/"; full http(s)
// addresses stay as they are. The text is returned unchanged when it is not a notification.
std::string completePackAddresses(const std::string& payload, const std::string& mediaBase);

// A device id of the push channel (the protocol unit's alphabet).
using protocol::isDeviceId;
using protocol::kMaxDeviceIdLength;

}  // namespace glimzo::server
