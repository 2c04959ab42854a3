// Writing a setup file.
#include <string>
#include <string_view>

#include "app/core/SetupFile.h"
#include "app/core/Settings.h"
#include "objlib/LogChannel.h"
#include "objlib/PositionText.h"
#include "objlib/Utf8Cut.h"
#include "platform/FileSave.h"

namespace {

// The most bytes of a line that one message, with its line end, brings to
// the protocol whole.
constexpr size_t kLineBytes = 199;

// Logs text, which ends no line itself, on lines of its own, cut between
// characters where it is longer than a line.
void LogLines(std::string_view text) {
    while (!text.empty()) {
        const size_t n = text.size() <= kLineBytes ? text.size() : Utf8PrefixLength(text, kLineBytes);
        LogInfo(&ProtocolLog, "%.*s\n", static_cast<int>(n), text.data());
        text.remove_prefix(n);
    }
}

// Logs "<head> '<path>'<tail>" on one line where it fits; otherwise head on
// a line, then the path on lines of its own, then "because <reason>" when
// tail is ": <reason>", so that every byte of the path is shown.
void LogNamingPath(std::string_view head, const std::string& path, std::string_view tail) {
    const std::string line = std::string(head) + " '" + path + "'" + std::string(tail);
    if (line.size() <= kLineBytes) {
        LogLines(line);
        return;
    }
    LogLines(head);
    LogLines(path);
    if (tail.starts_with(": ")) LogLines("because " + std::string(tail.substr(2)));
}

// Logs "File '<path><reason>" on a line, the path giving way from its front
// so that the reason stays whole.
void LogNamingFile(const char* path, const char* reason) {
    char text[kLineBytes + 1];
    FormatWithFile(text, sizeof text, "File '", path, reason);
    LogInfo(&ProtocolLog, "%s\n", text);
}

}  // namespace

void ExportSetup(const char* path, const TPageValues& pages) {
    LogInfo(&ProtocolLog, "\nExporting setup to '%s'\n", path);
    const platform::SaveReport report = platform::SaveFile(path, SetupFileText(pages), CopiesFolderPath());
    switch (report.result) {
    case platform::SaveResult::Saved:
        if (report.setgidDropped)
            LogNamingFile(path, "' lost its setgid bit: only a member of its group may keep it");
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
        // The copy is named whole, on lines of its own where its path is long.
        LogNamingFile(path, "' is damaged");
        LogNamingPath("Its former content is kept in", report.copy, "");
        return;
    case platform::SaveResult::NoCopy:
        // Nothing was written: the file is as it was.
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        if (report.copy.empty()) {
            LogLines("Its former content cannot be kept: " + report.why);
        } else {
            LogNamingPath("Its former content cannot be kept in", report.copy, ": " + report.why);
        }
        return;
    case platform::SaveResult::Locked:
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        LogNamingFile(path, "' is locked by another save");
        return;
    }
}
