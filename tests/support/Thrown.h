// The text of the text error that action throws, or "(nothing thrown)".
#pragma once

#include <string>

template <typename Action>
std::string Thrown(Action&& action) {
    try {
        action();
    } catch (const char* text) {
        return text;
    }
    return "(nothing thrown)";
}
