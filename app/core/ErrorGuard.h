// The guard of every command handler: the three error kinds, and anything
// else that would otherwise leave a Qt slot, end the handler with
// "Error: %s\n" on ProtocolLog.
#pragma once

#include <cstddef>
#include <exception>

#include "objlib/Errors.h"
#include "objlib/LogChannel.h"
#include "objlib/PositionText.h"

namespace error_guard {

// The line "Error: <text>" within a protocol message; a text with positions
// or a file name gives way in those, so that its reason stays whole.
inline void Log(int level, const char* text) {
    constexpr size_t kRoom = 199;  // a message's 200 characters, less its line end
    LogPrint(&ProtocolLog, level, "%s\n", LayOutBehind("Error: ", text ? text : "", kRoom).c_str());
}

}  // namespace error_guard

// Runs action; true when it ended without an error.
template <typename Action>
bool Guarded(Action&& action, int level = LogLevelInfo) {
    try {
        action();
        return true;
    } catch (const TError& error) {
        error_guard::Log(level, error.text);
    } catch (const char* text) {
        error_guard::Log(level, text);
    } catch (const std::exception& error) {
        error_guard::Log(level, error.what());
    } catch (...) {
        error_guard::Log(level, "unexpected failure");
    }
    return false;
}
