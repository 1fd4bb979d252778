// Desktop share: stands in for the system share sheet by copying the shared picture into the
// writable folder's "shared/" (with a text file beside it holding the title, text and link) and
// reporting begin and then success or failure through the listener.
#pragma once

#include <string>

#include "platform/Deferred.h"
#include "platform/SharePlugin.h"

namespace platform {

class DesktopShare : public SharePlugin {
public:
    void init() override;
    void setListener(ShareListener* listener) override;
    ShareListener* listener() const override { return listener_; }
    void setFileProviderAuthorities(const std::string& authorities) override;
    void share(const ShareRecord& record) override;

    // The path the last successful share copied its picture to (empty before one).
    const std::string& lastSharedPath() const { return lastPath_; }

private:
    void report(ShareState state, const std::string& error = "");
    std::string copyPicture(const ShareRecord& record, std::string* error);

    ShareListener* listener_ = nullptr;
    std::string authorities_;
    std::string lastPath_;
    int counter_ = 0;
    Deferred deferred_;
};

}  // namespace platform
