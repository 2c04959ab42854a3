// Writing a setup file.
#include "app/core/SetupFile.h"
#include "objlib/LogChannel.h"
#include "platform/FileSave.h"

void ExportSetup(const char* path, const TPageValues& pages) {
    LogInfo(&ProtocolLog, "\nExporting setup to '%s'\n", path);
    switch (platform::SaveFile(path, SetupFileText(pages))) {
    case platform::SaveResult::NotOpened:
        LogInfo(&ProtocolLog, "Unable to open file '%s'\n", path);
        return;
    case platform::SaveResult::NotWritten:
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        return;
    case platform::SaveResult::Saved:
        LogInfo(&ProtocolLog, "Ready.\n");
        return;
    }
}
