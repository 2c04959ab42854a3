#include "app/core/SetupFile.h"

#include "objlib/Errors.h"

void ImportSetupFile(const char* path) { ThrowText("unable to open file '%s'", path); }

void ExportSetup(const char*, const TPageValues&) {}
