/*
 * Tells permission refusals apart from other open errors and logs a hint that names the refused
 * node.
 */
#include "reader/AccessHint.h"

#include <cerrno>

#include "objlib/LogChannel.h"

bool AccessRefused(int error) { return error == EACCES || error == EPERM; }

void LogAccessHint(const std::string& node) {
    if (node.empty()) return;
    LogInfo(&ProtocolLog, "No permission to open %s; see the README on device access.\n", node.c_str());
}
