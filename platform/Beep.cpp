/*
 * Sends each alert to the installed beeper if one is set; otherwise it writes one bell byte to
 * standard error, but only when that is a terminal.
 */
#include "platform/Beep.h"

#include <unistd.h>

namespace platform {

namespace {
Beeper* installed = nullptr;
}  // namespace

Beeper* SetBeeper(Beeper* beeper) {
    Beeper* previous = installed;
    installed = beeper;
    return previous;
}

void MessageBeep(BeepKind kind) {
    if (installed) {
        installed->Beep(kind);
        return;
    }
    if (::isatty(STDERR_FILENO)) {
        const char bell = '\a';
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, &bell, 1);
    }
}

}  // namespace platform
