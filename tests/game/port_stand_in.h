// A backend port for tests: each call goes to the game's backend client, unless the test set a
// function of its own for it. Installed in place of the launch's port; it takes itself out when
// it goes.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "game/backend/Trelmo.h"
#include "game/state/BackendPort.h"

class PortStandIn : public BackendPort {
public:
    std::function<void()> playerReported;
    std::function<void(const std::string& url, const std::string& name, engine::HttpClient::Completion)> pictureAsked;

    void install() { BackendPort::install(this); }

    void requestAppInfo() override { Trelmo::GI()->requestAppInfo(); }
    void reportPlayer() override {
        if (playerReported) playerReported();
        else Trelmo::GI()->reportPlayer();
    }
    void reportPushId() override { Trelmo::GI()->reportPushId(); }
    void downloadPicture(const std::string& url, const std::string& name, engine::HttpClient::Completion done) override {
        if (pictureAsked) pictureAsked(url, name, std::move(done));
        else Trelmo::GI()->downloadPicture(url, name, std::move(done));
    }
    std::string savePicture(engine::HttpResponse* response) override { return Trelmo::GI()->savePicture(response); }
    void fetchPackLink(const std::string& link) override { Trelmo::GI()->fetchPackLink(link); }
};
