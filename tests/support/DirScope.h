// Runs a test with the current directory set to dir and ProgramDir to
// programDir; both are put back at the end of the scope.
#pragma once

#include <filesystem>
#include <string>

#include "objlib/ProgramDir.h"

class DirScope {
public:
    DirScope(const std::string& dir, const std::string& programDir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
        SetProgramDir(programDir.c_str());
    }
    ~DirScope() {
        std::filesystem::current_path(old_);
        SetProgramDir("");
    }
    DirScope(const DirScope&) = delete;
    DirScope& operator=(const DirScope&) = delete;

private:
    std::filesystem::path old_;
};
