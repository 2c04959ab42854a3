#include "reader/AccessHint.h"

#include "objlib/LogChannel.h"

void LogAccessHint(const std::string& node) {
    if (node.empty()) return;
    LogInfo(&ProtocolLog, "No permission to open %s; see the README on device access.\n", node.c_str());
}
