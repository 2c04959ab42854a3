/*
 * Runs the key entry dialog. Run fills the two lists from the ASCII and key usage tables, copies
 * the preset choice into the controls, and shows the dialog through runner or exec. When the
 * firmware offers the Send ALT code box, checking it disables the key list and the modifier boxes.
 * OK reads the controls back into choice and closes the dialog only when the choice is complete.
 */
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
    // The lists must be filled before UpdateData(false); otherwise the preset positions would lie
    // past the empty lists' counts and be dropped.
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
        choice.keyIndex = ui.keyList->currentIndex();
        choice.asciiIndex = ui.asciiList->currentIndex();
        choice.sendAlt = ui.sendAltCheck->isChecked() ? 1 : 0;
        choice.shift = ui.shiftCheck->isChecked() ? 1 : 0;
        choice.ctrl = ui.ctrlCheck->isChecked() ? 1 : 0;
        choice.alt = ui.altCheck->isChecked() ? 1 : 0;
        choice.altGr = ui.altGrCheck->isChecked() ? 1 : 0;
        return;
    }
    // A preset position past the end of a list shows no selection.
    ui.keyList->setCurrentIndex(choice.keyIndex < ui.keyList->count() ? choice.keyIndex : -1);
    ui.asciiList->setCurrentIndex(choice.asciiIndex < ui.asciiList->count() ? choice.asciiIndex : -1);
    ui.sendAltCheck->setChecked(choice.sendAlt != 0);
    ui.shiftCheck->setChecked(choice.shift != 0);
    ui.ctrlCheck->setChecked(choice.ctrl != 0);
    ui.altCheck->setChecked(choice.alt != 0);
    ui.altGrCheck->setChecked(choice.altGr != 0);
}

void CDlgKeyboardKeys::UpdateControls() {
    const bool offered = SendAltCodeOffered(FirmwareVersion());
    // The key list and modifier boxes stay usable unless the ALT code is both offered and checked.
    const bool keys = !offered || !ui.sendAltCheck->isChecked();
    ui.sendAltCheck->setEnabled(offered);
    ui.keyList->setEnabled(keys);
    ui.shiftCheck->setEnabled(keys);
    ui.ctrlCheck->setEnabled(keys);
    ui.altCheck->setEnabled(keys);
    ui.altGrCheck->setEnabled(keys);
}

void CDlgKeyboardKeys::OnBnClickedSendAltCode() {
    // All controls are saved, so choice follows the new box state before the enables are
    // recomputed.
    UpdateData(true);
    UpdateControls();
}

void CDlgKeyboardKeys::accept() {
    UpdateData(true);
    // An ALT code entry needs only the character, while a key entry needs a key as well. When a
    // check fails, the dialog stays open and choice holds what was read.
    if (choice.asciiIndex < 0) {
        ShowError("Please specify a ASCII character.");
        return;
    }
    if (choice.sendAlt == 0 && choice.keyIndex < 0) {
        ShowError("Please specify a keyboard key.");
        return;
    }
    QDialog::accept();
}
