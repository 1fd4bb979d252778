// The steps every download of the backend client shares: which addresses are fetched at all,
// the log lines of an answer, and the saving of a downloaded picture in the writable folder.
// Used by Trelmo (house-ad and event banners) and QuizPackFetch (quiz-pack pictures and
// documents).
#pragma once

#include <string>

#include "engine/HttpClient.h"

namespace downloads {

// True for an http or https address: nothing else is ever fetched.
bool isWebAddress(const std::string& url);
// The first steps of a completion: the "responseis" line, the failure lines; true when the
// answer can be read.
bool answered(engine::HttpResponse* response);
// Decodes a downloaded picture and saves it under the writable folder's `fileName`, with its
// alpha channel or without (house-ad and event banners are opaque and are kept without one).
// The full path, or empty when the bytes are no picture or the file cannot be written.
std::string savePicture(const engine::HttpResponse& response, const std::string& fileName, bool keepAlpha);

}  // namespace downloads
