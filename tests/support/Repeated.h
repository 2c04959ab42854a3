// A text written count times in a row, as for names of many letters.
#pragma once

#include <string>
#include <string_view>

inline std::string Repeated(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) result += text;
    return result;
}
