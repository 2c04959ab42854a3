// The program directory: the log file, included script files and firmware
// images are found there.
#pragma once

#include "objlib/TString.h"

// Empty until GetProgramDirectory has run; then the directory with its trailing '/'.
extern TString ProgramDir;

TString& SetProgramDir(const char* text);
// The directory of the running executable, else of the first argument.
void GetProgramDirectory();
// The directory part of path with its trailing '/', or "" when it has none.
TString DirectoryOf(const char* path);
// ProgramDir followed by name; no separator is added.
TString ProgramPath(TString name);
// name in the folder of the file at path; "" when name is absolute or path
// has no folder part.
TString PathBeside(const char* path, const TString& name);
