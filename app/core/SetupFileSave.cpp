// Writing a setup file: kept apart from the text of the file, which needs no Qt.
#include <QSaveFile>
#include <QString>

#include "app/core/SetupFile.h"
#include "objlib/LogChannel.h"

void ExportSetup(const char* path, const TPageValues& pages) {
    LogInfo(&ProtocolLog, "\nExporting setup to '%s'\n", path);
    const std::string text = SetupFileText(pages);
    // The new file is written beside the old one and replaces it only once complete.
    QSaveFile file(QString::fromLocal8Bit(path));
    // Unbuffered, so that a failed write shows in write() itself: commit()
    // does not notice a failure of the buffer's last flush.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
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
