// The share plug-in contract: hands a picture with a title and a text to the system share sheet
// and reports the share's progress. The game's share listener uses it for the ask-a-friend button.
#pragma once

#include <string>

namespace platform {

// Where the share goes; Unspecified lets the share sheet ask the player.
enum class SharePlatform { Unspecified, Facebook, Messenger, Twitter, Email, Sms, Other };

struct ShareRecord {
    std::string text;
    std::string title;
    std::string imagePath;
    std::string link;
    bool showDialog = false;  // the plug-in's own dialog instead of the system sheet
    SharePlatform platform = SharePlatform::Unspecified;
};

enum class ShareState {
    None,
    Unknown,
    Begin,
    Success,
    Fail,
    Cancelled,
    PanelShown,
    PanelItemSelected,
    PanelCancelled,
};

// One progress report: the state, an error text (Fail) and the chosen platform or item number.
struct ShareResponse {
    ShareState state = ShareState::None;
    std::string error;
    int platform = 0;
};

// A readable name of a state, for logs ("begin", "success", ...).
const char* shareStateName(ShareState state);

class ShareListener {
public:
    virtual ~ShareListener() = default;
    // A step of the share; arrives on the main thread.
    virtual void onShareState(const ShareResponse& response) = 0;
};

class SharePlugin {
public:
    virtual ~SharePlugin() = default;

    // Starts the plug-in; called once at launch.
    virtual void init() = 0;
    // The listener that receives the share states; null stops them. Not owned.
    virtual void setListener(ShareListener* listener) = 0;
    virtual ShareListener* listener() const = 0;
    // The file-provider authorities under which the host shares files (one string).
    virtual void setFileProviderAuthorities(const std::string& authorities) = 0;
    // Shares the record's picture and texts through the system share sheet.
    virtual void share(const ShareRecord& record) = 0;
};

}  // namespace platform
