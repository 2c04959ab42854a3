// ZYNConfig: the settings are loaded, then the main dialog runs until the
// user quits.
#include <QApplication>

#include "app/core/Settings.h"
#include "app/ui/CZYNConfigDlg.h"
#include "app/ui/QtPrompts.h"
#include "platform/FileSave.h"
#include "platform/ProcessInfo.h"

int main(int argc, char** argv) {
    platform::SetProgramArguments(argc, argv);
    // A file size limit or a quota fails an export with a message.
    platform::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    InitRegistrySettings();
    QtPrompts prompts;
    SetPrompts(&prompts);
    {
        CZYNConfigDlg dialog;
        dialog.exec();
    }
    SetPrompts(nullptr);
    CloseRegistrySettings();
    return 0;
}
