#include "platform/DesktopPlatform.h"

#include <cstdlib>

#include "engine/LaunchOptions.h"
#include "platform/Config.h"
#include "platform/DesktopHost.h"
#include "platform/Plugins.h"

namespace platform {

void installDesktopPlatform() {
    // The launch options come back as "--name value" pairs; flags have empty values.
    std::vector<std::string> args;
    for (const auto& [name, value] : engine::LaunchOptions::current().all()) {
        args.push_back("--" + name);
        if (!value.empty()) args.push_back(value);
    }
    Config::setCurrent(Config::fromArgs(args, [](const char* name) { return std::getenv(name); }));
    DesktopHost::install();
    resetPlugins();  // the accessors make desktop plug-ins from the new settings on first use
}

}  // namespace platform
