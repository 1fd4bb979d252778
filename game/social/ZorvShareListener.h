// Shares a picture with a title and a text through the system share sheet, and is the share
// plug-in's listener (progress is only logged: a share pays nothing). The puzzle scene's
// ask-a-friend button uses it; the launch sequence registers the one instance.
#pragma once

#include <string>

#include "platform/SharePlugin.h"

class ZorvShareListener : public platform::ShareListener {
public:
    // The one listener, made on first use and never destroyed.
    static ZorvShareListener* getInstance();

    // Opens the share sheet with the picture file (which must exist) and the two texts.
    void shareImage(const std::string& imagePath, const std::string& title, const std::string& text);
    // Logs one line per reported state.
    void onShareState(const platform::ShareResponse& response) override;

    static ZorvShareListener* s_instance;

private:
    ZorvShareListener() = default;
};
