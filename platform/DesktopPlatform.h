// Start-up of the desktop platform layer: reads the settings (launch options and environment),
// registers the desktop host methods and puts fresh desktop plug-ins in the registry. The game's
// application calls it first thing at launch, before it starts the plug-ins.
#pragma once

namespace platform {

// Safe to call again (a new run in the same process): every part is replaced.
void installDesktopPlatform();

}  // namespace platform
