// ZYNConfig: the settings are loaded, then the main dialog runs until the
// user quits.
#include <QApplication>

#include "app/core/Settings.h"
#include "app/ui/CZYNConfigDlg.h"
#include "app/ui/QtPrompts.h"
#include "platform/ProcessInfo.h"

int main(int argc, char** argv) {
    platform::SetProgramArguments(argc, argv);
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
