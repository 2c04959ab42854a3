// The hint for a device node that exists but refuses to open for lack of
// permission: without it such a reader looks exactly like a missing one.
#pragma once

#include <string>

// True for the errno of an open refused for lack of permission (EACCES, EPERM).
bool AccessRefused(int error);

// Logs "No permission to open <node>; see the README on device access." on
// ProtocolLog; nothing when node is empty.
void LogAccessHint(const std::string& node);
