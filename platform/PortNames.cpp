#include "platform/PortNames.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

namespace {

std::string HomeDir() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid())) {
        if (pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    }
    return std::string();
}

}  // namespace

std::string PortOverrideDir() {
    const char* dir = std::getenv("ZYN_PORT_DIR");
    if (dir && *dir) {
        std::string path(dir);
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        return path;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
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
    if (!link.empty() && ::lstat(link.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return link;
    if (n <= 32) return "/dev/ttyS" + std::to_string(n - 1);
    if (n <= 96) return "/dev/ttyUSB" + std::to_string(n - 33);
    if (n <= 160) return "/dev/ttyACM" + std::to_string(n - 97);
    return link;
}

}  // namespace platform
