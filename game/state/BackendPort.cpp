#include "game/state/BackendPort.h"

namespace {
BackendPort*& slot() {
    static BackendPort* port = nullptr;
    return port;
}
}  // namespace

BackendPort::~BackendPort() {
    if (slot() == this) slot() = nullptr;
}

void BackendPort::install(BackendPort* port) { slot() = port; }

BackendPort* BackendPort::installed() { return slot(); }
