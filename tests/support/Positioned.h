// The expected text of a message with positions in front of its reason, laid
// out by the position formatter as the code under test lays it out: file
// names from a temporary folder may be long or short.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "objlib/PositionText.h"

// positions go outermost first, as they read: {{"s.zyn.cfg", 3}, {"x.zyn.c", 2}}
// for "s.zyn.cfg(3): x.zyn.c(2): reason".
inline std::string Positioned(const std::vector<std::pair<std::string, int>>& positions, const std::string& reason) {
    std::string message = reason;
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        char text[200];
        FormatPosition(text, sizeof text, it->first.c_str(), it->second, message.c_str());
        message = text;
    }
    return message;
}
