// The guard of every command handler: the three error kinds, and anything
// else that would otherwise leave a Qt slot, end the handler with
// "Error: %s\n" on ProtocolLog.
#pragma once

#include <exception>

#include "objlib/Errors.h"
#include "objlib/LogChannel.h"

// Runs action; true when it ended without an error.
template <typename Action>
bool Guarded(Action&& action, int level = LogLevelInfo) {
    try {
        action();
        return true;
    } catch (const TError& error) {
        LogPrint(&ProtocolLog, level, "Error: %s\n", error.text);
    } catch (const char* text) {
        LogPrint(&ProtocolLog, level, "Error: %s\n", text ? text : "");
    } catch (const std::exception& error) {
        LogPrint(&ProtocolLog, level, "Error: %s\n", error.what());
    } catch (...) {
        LogPrint(&ProtocolLog, level, "Error: %s\n", "unexpected failure");
    }
    return false;
}
