// The network side of a quiz pack: its picture downloads, their saving with transparency, and
// the fetch of a linked pack document, whose questions join the run that asked for it. The
// backend client's port calls land here.
#pragma once

#include <string>

#include "engine/HttpClient.h"

namespace QuizPackFetch {

// Downloads a picture that is saved as "<name>.png"; `done` gets the response. An address that
// is not http or https, or an unsafe name, is refused at once: `done` then runs before this
// returns, with a failed response.
void downloadPicture(const std::string& url, const std::string& name, engine::HttpClient::Completion done);
// Saves a downloaded picture under its tag, keeping its transparency (quiz-pack pictures are
// drawn over their frame); the full path, or empty when nothing was saved.
std::string savePicture(engine::HttpResponse* response);
// Fetches the pack document at `link` (a full http or https address named by the pack); the
// answer goes to documentArrived unless the run ended meanwhile.
void fetchDocument(const std::string& link);
// A fetched pack document: its questions are appended to the run.
void documentArrived(engine::HttpResponse* response);

}  // namespace QuizPackFetch
