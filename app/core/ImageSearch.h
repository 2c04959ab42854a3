// The search for firmware image files in the program directory, and the
// choice of the images that fit the connected reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names (without directory) of the regular files in dir whose names end
// in ".bix" in any letter case, in byte-wise name order. An empty dir is the
// current directory; a directory that cannot be read has no entries.
std::vector<std::string> ImageFileNames(const std::string& dir);

struct TImageEntry {
    std::string path;  // dir followed by the file name
    std::string text;  // description + " (" + file name + ")"
};

// Loads each image file of dir (dir ends in its separator, or is empty) and
// keeps those whose compatibility is productType, in name order. Logs
// "Searching compatible flash images: ", one "File %s: %s\n" line at error
// level per file that fails to load, and "%d image%s found\n" on ProtocolLog.
std::vector<TImageEntry> SearchCompatibleImages(const std::string& dir, std::uint8_t productType);
