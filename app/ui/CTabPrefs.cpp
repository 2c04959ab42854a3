/*
 * Two check boxes store their settings the moment they are clicked, with no page values in
 * between. Each handler runs under Guarded.
 */
#include "app/ui/CTabPrefs.h"

#include "app/core/ErrorGuard.h"
#include "app/core/Settings.h"
#include "objlib/LogSinks.h"

CTabPrefs::CTabPrefs(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    connect(ui.logToFileCheck, &QCheckBox::clicked, this, [this] { Guarded([this] { OnBnClickedLogToFile(); }); });
    connect(ui.slowBootCheck, &QCheckBox::clicked, this, [this] { Guarded([this] { OnBnClickedSlowBoot(); }); });
}

void CTabPrefs::OnBnClickedLogToFile() {
    // The file sink follows the setting at once, so logging to file starts or stops on the click.
    LogToFile.Store(ui.logToFileCheck->isChecked() ? 1 : 0);
    LogSinks.file.on = LogToFile.value != 0;
}

// The value is 600 when checked and 200 otherwise. The main dialog shows the box checked for any
// stored value above 200.
void CTabPrefs::OnBnClickedSlowBoot() { HIDBootSpeed.Store(ui.slowBootCheck->isChecked() ? 600 : 200); }
