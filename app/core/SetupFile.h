// The setup text file ("*.zyn.cfg"): the first word DODUZAVIZERAZ, then
// Name=value entries for the setup bytes, the key table, the script and the
// secrets. An import reads the whole file into a working copy of ConfigImage
// and SecretCount and copies it back only when every entry was read.
#pragma once

#include <string>
#include <string_view>

#include "app/core/PageValues.h"
#include "compiler/TCharStream.h"
#include "compiler/TSourceText.h"
#include "objlib/TString.h"

// The stream of the import that is running; detached between imports.
extern TCharStream SetupStream;

// Reads the file into ConfigImage and SecretCount; throws a text error and
// changes nothing when the file cannot be read whole. The script that a
// ScriptFile entry names is taken as written, else from the folder of the
// setup file that holds the entry. The setup text, its includes and those
// scripts with theirs together are bound to TSourceText::kMaxTextBytes and
// TSourceText::kMaxFiles.
void ImportSetupFile(const char* path);

// The same for text held in memory as the file called name. Its includes,
// and the scripts that ScriptFile names, come from files only, looked up by
// the name as written.
void ImportSetupText(const char* name, std::string_view text, const TSourceFileMap& files = {});

// On SetupStream: blanks, then a number not above maximum.
unsigned ReadSetupValue(unsigned maximum);
// On SetupStream: a text in double quotes, without the quotes.
TString ReadSetupString();

// The text of a setup file: the page values as CollectSetup forms them, and
// the key table, script and secrets of ConfigImage.
std::string SetupFileText(const TPageValues& pages);

// Writes SetupFileText to path; a failed write leaves a former file as it
// was, or names the copy of it that CopiesFolderPath keeps when it could not
// be put back (platform::SaveFile). Reports on ProtocolLog, throws nothing.
void ExportSetup(const char* path, const TPageValues& pages);
