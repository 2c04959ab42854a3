#include "app/ui/CDlgKeyboardKeys.h"

#include "app/core/ErrorGuard.h"
#include "app/core/KeyTable.h"
#include "app/core/KeyTables.h"
#include "app/core/Prompts.h"
#include "app/core/SetupPages.h"

CDlgKeyboardKeys::Runner CDlgKeyboardKeys::runner;

namespace {

void ShowError(const char* text) {
    if (Prompts* prompts = CurrentPrompts()) prompts->Error("Error", text);
}

}  // namespace

CDlgKeyboardKeys::CDlgKeyboardKeys(QWidget* parent) : QDialog(parent) {
    ui.setupUi(this);
    connect(ui.okButton, &QPushButton::clicked, this, [this] { accept(); });
    connect(ui.cancelButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(ui.sendAltCheck, &QCheckBox::clicked, this, [this] { Guarded([this] { OnBnClickedSendAltCode(); }); });
}

int CDlgKeyboardKeys::Run() {
    OnInitDialog();
    return runner ? runner(*this) : exec();
}

void CDlgKeyboardKeys::OnInitDialog() {
    ui.asciiList->clear();
    for (const TAsciiRow& row : AsciiTable) ui.asciiList->addItem(QString::fromLatin1(row.name));
    ui.keyList->clear();
    for (const TKeyUsageRow& row : KeyUsageTable) ui.keyList->addItem(QString::fromLatin1(row.name));
    UpdateData(false);
    UpdateControls();
}

void CDlgKeyboardKeys::UpdateData(bool save) {
    if (save) {
        keyIndex = ui.keyList->currentIndex();
        asciiIndex = ui.asciiList->currentIndex();
        sendAlt = ui.sendAltCheck->isChecked() ? 1 : 0;
        shift = ui.shiftCheck->isChecked() ? 1 : 0;
        ctrl = ui.ctrlCheck->isChecked() ? 1 : 0;
        alt = ui.altCheck->isChecked() ? 1 : 0;
        altGr = ui.altGrCheck->isChecked() ? 1 : 0;
        return;
    }
    ui.keyList->setCurrentIndex(keyIndex < ui.keyList->count() ? keyIndex : -1);
    ui.asciiList->setCurrentIndex(asciiIndex < ui.asciiList->count() ? asciiIndex : -1);
    ui.sendAltCheck->setChecked(sendAlt != 0);
    ui.shiftCheck->setChecked(shift != 0);
    ui.ctrlCheck->setChecked(ctrl != 0);
    ui.altCheck->setChecked(alt != 0);
    ui.altGrCheck->setChecked(altGr != 0);
}

void CDlgKeyboardKeys::UpdateControls() {
    const bool offered = SendAltCodeOffered(FirmwareVersion());
    const bool keys = !offered || !ui.sendAltCheck->isChecked();
    ui.sendAltCheck->setEnabled(offered);
    ui.keyList->setEnabled(keys);
    ui.shiftCheck->setEnabled(keys);
    ui.ctrlCheck->setEnabled(keys);
    ui.altCheck->setEnabled(keys);
    ui.altGrCheck->setEnabled(keys);
}

void CDlgKeyboardKeys::OnBnClickedSendAltCode() {
    UpdateData(true);
    UpdateControls();
}

void CDlgKeyboardKeys::accept() {
    UpdateData(true);
    if (asciiIndex < 0) {
        ShowError("Please specify a ASCII character.");
        return;
    }
    if (sendAlt == 0 && keyIndex < 0) {
        ShowError("Please specify a keyboard key.");
        return;
    }
    QDialog::accept();
}
