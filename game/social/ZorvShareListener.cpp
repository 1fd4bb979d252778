/*
 * Hands a picture and its texts to the share plug-in and logs the states it reports back. No state
 * is kept between the two, so a report is not matched to the share that caused it.
 */
#include "game/social/ZorvShareListener.h"

#include "engine/Log.h"
#include "platform/Plugins.h"

ZorvShareListener* ZorvShareListener::s_instance = nullptr;

ZorvShareListener* ZorvShareListener::getInstance() {
    if (!s_instance) s_instance = new ZorvShareListener();
    return s_instance;
}

void ZorvShareListener::shareImage(const std::string& imagePath, const std::string& title,
                                   const std::string& text) {
    platform::ShareRecord record;
    record.text = text;
    record.title = title;
    record.imagePath = imagePath;
    platform::share().share(record);
}

void ZorvShareListener::onShareState(const platform::ShareResponse& response) {
    using platform::ShareState;
    const char* state = platform::shareStateName(response.state);
    // The error text is logged only for a failure and the platform number only for the three panel
    // states; any other state is logged by name alone.
    switch (response.state) {
        case ShareState::Fail:
            engine::log("share %s: %s", state, response.error.c_str());
            break;
        case ShareState::PanelShown:
        case ShareState::PanelItemSelected:
        case ShareState::PanelCancelled:
            engine::log("share %s: %d", state, response.platform);
            break;
        default:
            engine::log("share %s", state);
            break;
    }
}
