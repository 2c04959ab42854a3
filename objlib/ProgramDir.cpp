/*
 * Holds the global program directory and builds paths by joining a directory part, kept with its
 * trailing '/', to a name.
 */
#include "objlib/ProgramDir.h"

#include <cstring>
#include <string>

#include "platform/ProcessInfo.h"

TString ProgramDir;

TString& SetProgramDir(const char* text) {
    ProgramDir = TString(text);
    return ProgramDir;
}

TString DirectoryOf(const char* path) {
    if (!path) return TString();
    const char* slash = std::strrchr(path, '/');
    if (!slash) return TString();
    TString dir;
    // Example: "/opt/tool/app" gives "/opt/tool/", since the length includes the slash.
    dir.Insert(0, path, static_cast<int>(slash - path) + 1);
    return dir;
}

void GetProgramDirectory() {
    const std::string exe = platform::ExecutablePath();
    // The first argument is used only when the executable path comes back empty.
    ProgramDir = DirectoryOf(exe.empty() ? platform::ProgramArgument0() : exe.c_str());
}

TString ProgramPath(TString name) {
    TString path(ProgramDir);
    path.Insert(path.length, name.c_str(), name.length);
    return path;
}

TString PathBeside(const char* path, const TString& name) {
    TString beside = DirectoryOf(path);
    // Example: path "cfg/s.cfg" with name "x.h" gives "cfg/x.h".
    if (beside.length == 0 || name.length == 0 || name.data[0] == '/') return TString();
    beside.Insert(beside.length, name.c_str(), name.length);
    return beside;
}
