// The names of the records of a list or table, in its order.
#pragma once

#include <string>
#include <vector>

template <typename List>
std::vector<std::string> Names(const List& list) {
    std::vector<std::string> names;
    for (const auto* item : list) names.emplace_back(item->name.c_str());
    return names;
}
