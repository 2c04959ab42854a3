/*
 * Reads sysfs files as bytes, trimmed text or a hex number, each reader built on the one before.
 * It also lists directory entries sorted by NaturalLess, which compares digit runs by value.
 */
#include "platform/Sysfs.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace platform {

bool ReadSysfsBytes(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching end of file is not an error; only a failed open or a bad stream makes this false.
    return !in.bad();
}

bool ReadSysfsText(const std::string& path, std::string& text) {
    std::vector<unsigned char> bytes;
    if (!ReadSysfsBytes(path, bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return true;
}

bool ReadSysfsHex(const std::string& path, unsigned& value) {
    std::string text;
    if (!ReadSysfsText(path, text) || text.empty()) return false;
    char* end = nullptr;
    // strtoul stops at the first non-hex character, so "1a2b 3c" yields 0x1a2b. Values above 32
    // bits are refused, since unsigned long may be wider.
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (end == text.c_str() || parsed > 0xFFFFFFFFul) return false;
    value = static_cast<unsigned>(parsed);
    return true;
}

std::string SysfsLinkName(const std::string& path) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    // Failure to read a link, as for a plain file or a missing path, gives "".
    if (n <= 0) return std::string();
    std::string text(target, static_cast<size_t>(n));
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    const size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

bool NaturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            size_t ei = i, ej = j;
            while (ei < a.size() && a[ei] == '0') ++ei;
            while (ej < b.size() && b[ej] == '0') ++ej;
            size_t di = ei, dj = ej;
            while (di < a.size() && std::isdigit(static_cast<unsigned char>(a[di]))) ++di;
            while (dj < b.size() && std::isdigit(static_cast<unsigned char>(b[dj]))) ++dj;
            if (di - ei != dj - ej) return di - ei < dj - ej;
            const int c = a.compare(ei, di - ei, b, ej, dj - ej);
            if (c != 0) return c < 0;
            i = di;
            j = dj;
            continue;
        }
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    // When one string runs out first, the one with less left over sorts first.
    return a.size() - i < b.size() - j;
}

std::vector<std::string> ListSysfsDir(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (const dirent* entry = ::readdir(d)) {
        const std::string name = entry->d_name;
        // An empty prefix keeps every entry; a missing directory yields an empty list.
        if (name == "." || name == "..") continue;
        if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), NaturalLess);
    return names;
}

}  // namespace platform
