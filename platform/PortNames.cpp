/*
 * Maps COM numbers to serial device nodes and back. Both directions consult the override directory
 * from PortOverrideDir, so a comN link there wins either way. The reverse look-up compares nodes
 * after Resolved has followed their links, then checks any fixed-number answer against
 * SerialDevicePath.
 */
#include "platform/PortNames.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/Sysfs.h"

namespace platform {

namespace {

// A non-empty HOME wins, else the passwd entry of the real user id, else "".
std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid())) {
        if (pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    }
    return std::string();
}

// The node that path leads to, as far as it can be resolved.
std::string Resolved(const std::filesystem::path& path) {
    std::error_code ec;
    const auto resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal().string() : resolved.string();
}

// n from "<prefix>n" with n < limit; -1 otherwise.
int NumberAfter(const std::string& text, const std::string& prefix, int limit) {
    // One to three digits, leading zeros allowed: with "/dev/ttyS" and limit 32, "/dev/ttyS12"
    // gives 12, while "/dev/ttyS32" and "/dev/ttyS1000" give -1.
    if (text.compare(0, prefix.size(), prefix) != 0 || text.size() == prefix.size() ||
        text.size() > prefix.size() + 3) {
        return -1;
    }
    int n = 0;
    for (size_t i = prefix.size(); i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return -1;
        n = n * 10 + (text[i] - '0');
    }
    return n < limit ? n : -1;
}

}  // namespace

std::string PortOverrideDir() {
    const char* dir = std::getenv("ZYN_PORT_DIR");
    if (dir && *dir) {
        // Trailing slashes go, but a lone "/" stays.
        std::string path(dir);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored and the home directory used instead.
    if (config && config[0] == '/') return std::string(config) + "/ZYNConfig/ports";
    const std::string home = HomeDir();
    return home.empty() ? std::string() : home + "/.config/ZYNConfig/ports";
}

std::string PortOverridePath(int n) {
    const std::string dir = PortOverrideDir();
    return dir.empty() ? std::string() : dir + "/com" + std::to_string(n);
}

std::string SerialDevicePath(int n) {
    if (n < 1 || n > kMaxPortNumber) return std::string();
    const std::string link = PortOverridePath(n);
    struct stat st {};
    // lstat tests the link itself, so a link to a missing node still counts and a plain file named
    // comN does not.
    if (!link.empty() && ::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return link;
    if (n <= 32) return "/dev/ttyS" + std::to_string(n - 1);
    if (n <= 96) return "/dev/ttyUSB" + std::to_string(n - 33);
    if (n <= 160) return "/dev/ttyACM" + std::to_string(n - 97);
    return link;
}

int PortNumberOfDevice(const std::string& node) {
    namespace fs = std::filesystem;
    if (node.empty()) return 0;
    const std::string target = Resolved(node);
    const std::string dir = PortOverrideDir();
    if (!dir.empty()) {
        for (const std::string& name : ListSysfsDir(dir, "com")) {
            const int n = NumberAfter(name, "com", kMaxPortNumber + 1);
            std::error_code ec;
            const fs::path link = fs::path(dir) / name;
            // Names outside 1..256 and entries that are not links are skipped.
            if (n < 1 || !fs::is_symlink(fs::symlink_status(link, ec))) continue;
            fs::path to = fs::read_symlink(link, ec);
            if (ec) continue;
            // A relative target is taken relative to the override directory.
            if (to.is_relative()) to = fs::path(dir) / to;
            if (Resolved(to) == target) return n;
        }
    }
    int n = NumberAfter(node, "/dev/ttyS", 32);
    if (n >= 0) {
        n += 1;
    } else if ((n = NumberAfter(node, "/dev/ttyUSB", 64)) >= 0) {
        n += 33;
    } else if ((n = NumberAfter(node, "/dev/ttyACM", 64)) >= 0) {
        n += 97;
    } else {
        return 0;
    }
    // Rejects a fixed number whose comN override points elsewhere, and spellings with leading
    // zeros: "/dev/ttyS07" gives n = 8, but SerialDevicePath(8) is "/dev/ttyS7", so 0.
    return SerialDevicePath(n) == node ? n : 0;
}

}  // namespace platform
