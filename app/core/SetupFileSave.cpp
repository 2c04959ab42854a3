// Writing a setup file.
#include "app/core/SetupFile.h"
#include "app/core/Settings.h"
#include "objlib/LogChannel.h"
#include "platform/FileSave.h"

void ExportSetup(const char* path, const TPageValues& pages) {
    LogInfo(&ProtocolLog, "\nExporting setup to '%s'\n", path);
    const platform::SaveReport report = platform::SaveFile(path, SetupFileText(pages), CopiesFolderPath());
    switch (report.result) {
    case platform::SaveResult::Saved:
        LogInfo(&ProtocolLog, "Ready.\n");
        return;
    case platform::SaveResult::NotOpened:
        LogInfo(&ProtocolLog, "Unable to open file '%s'\n", path);
        return;
    case platform::SaveResult::NotWritten:
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        return;
    case platform::SaveResult::Damaged:
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        // Each on a line of its own, so that neither path is cut.
        LogInfo(&ProtocolLog, "File '%s' is damaged\n", path);
        LogInfo(&ProtocolLog, "Its former content is kept in '%s'\n", report.copy.c_str());
        return;
    case platform::SaveResult::NoCopy:
        // Nothing was written: the file is as it was.
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        LogInfo(&ProtocolLog, "Its former content cannot be kept in '%s': %s\n", report.copy.c_str(),
                report.why.c_str());
        return;
    case platform::SaveResult::Locked:
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        LogInfo(&ProtocolLog, "File '%s' is locked by another save\n", path);
        return;
    }
}
