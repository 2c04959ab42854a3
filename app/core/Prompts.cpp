#include "app/core/Prompts.h"

namespace {
Prompts* installed = nullptr;
}

Prompts* CurrentPrompts() { return installed; }

Prompts* SetPrompts(Prompts* prompts) {
    Prompts* previous = installed;
    installed = prompts;
    return previous;
}
