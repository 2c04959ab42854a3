// The setup text file ("*.zyn.cfg"): the first word DODUZAVIZERAZ, then
// Name=value entries for the setup bytes, the key table, the script and the
// secrets.
#pragma once

#include "app/core/PageValues.h"

// Reads the file into ConfigImage and SecretCount; throws a text error.
void ImportSetupFile(const char* path);
// Writes the page values and the key table, script and secrets of
// ConfigImage to path; reports its own failure on ProtocolLog.
void ExportSetup(const char* path, const TPageValues& pages);
