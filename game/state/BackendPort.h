// What the state layer and the plug-in listeners need of the game's backend: the start-up
// app-info request, the player and push-id reports, quiz-pack picture downloads and their saving,
// and the fetch of a linked pack. The backend client implements it and GameApplication installs
// it once per launch, as screens go through Navigation; tests may install a stand-in.
#pragma once

#include <string>

#include "engine/HttpClient.h"

class BackendPort {
public:
    virtual ~BackendPort();

    // Sends the app-info request with the identity the state holds at this moment.
    virtual void requestAppInfo() = 0;
    // Reports the stored identity; nothing waits for the answer.
    virtual void reportPlayer() = 0;
    // Reports the push service's device id; nothing waits for the answer.
    virtual void reportPushId() = 0;
    // Downloads the picture at `url`, to be saved as "<name>.png"; `done` gets the response. A
    // refused address answers at once, before this returns, with a failed response.
    virtual void downloadPicture(const std::string& url, const std::string& name,
                                 engine::HttpClient::Completion done) = 0;
    // Saves a finished picture download under its tag, with its transparency; the full path, or
    // empty when nothing was saved.
    virtual std::string savePicture(engine::HttpResponse* response) = 0;
    // Fetches the pack document at `link`; its questions join the run that asked for them.
    virtual void fetchPackLink(const std::string& link) = 0;

    // Sets the port (not owned; null: none, and every use logs one line and does nothing).
    static void install(BackendPort* port);
    // The installed port, or null.
    static BackendPort* installed();
};
