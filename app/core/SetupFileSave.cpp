// Writing a setup file: kept apart from the text of the file, which needs no Qt.
#include <QSaveFile>
#include <QString>
#include <filesystem>
#include <system_error>

#include "app/core/SetupFile.h"
#include "objlib/LogChannel.h"

namespace {

// Only a regular file is ever replaced: a FIFO, a device node or a folder
// of that name stays as it is (and is never opened, which could block).
bool MayWrite(const char* path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !std::filesystem::exists(status) || std::filesystem::is_regular_file(status);
}

}  // namespace

void ExportSetup(const char* path, const TPageValues& pages) {
    LogInfo(&ProtocolLog, "\nExporting setup to '%s'\n", path);
    const std::string text = SetupFileText(pages);
    // The new file is written beside the old one and replaces it only once
    // complete; in a folder that takes no new file, the old one is written in place.
    QSaveFile file(QString::fromLocal8Bit(path));
    file.setDirectWriteFallback(true);
    // Unbuffered, so that a failed write shows in write() itself: commit()
    // does not notice a failure of the buffer's last flush.
    if (!MayWrite(path) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        LogInfo(&ProtocolLog, "Unable to open file '%s'\n", path);
        return;
    }
    const qint64 size = static_cast<qint64>(text.size());
    if (file.write(text.data(), size) != size || !file.flush() || file.error() != QFileDevice::NoError ||
        !file.commit()) {
        file.cancelWriting();
        LogInfo(&ProtocolLog, "Unable to write file '%s'\n", path);
        return;
    }
    LogInfo(&ProtocolLog, "Ready.\n");
}
