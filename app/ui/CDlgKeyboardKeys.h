// "Specify Keyboard Keys": the modal dialog in which one entry of the key
// table is chosen, a character and either a key with modifier keys or the
// ALT code.
#pragma once

#include <QDialog>
#include <functional>

#include "app/core/KeyTable.h"
#include "ui_CDlgKeyboardKeys.h"

class CDlgKeyboardKeys : public QDialog {
    Q_OBJECT
public:
    explicit CDlgKeyboardKeys(QWidget* parent = nullptr);

    // Runs the dialog modally with the presets below; QDialog::Accepted on OK.
    int Run();

    // How Run shows the dialog; exec() when not set. Tests drive the widgets instead.
    using Runner = std::function<int(CDlgKeyboardKeys&)>;
    static Runner runner;

    // The controls into the members (save) or the members into the controls.
    void UpdateData(bool save);
    // Enables the boxes and the key list by the firmware and "Send ALT code".
    void UpdateControls();
    void OnBnClickedSendAltCode();

    Ui::CDlgKeyboardKeys ui;

    // Positions in the ASCII list and the key list (-1: none), and the boxes;
    // the opener presets them.
    TKeyChoice choice;

protected:
    // OK: the input checks; the dialog stays open when one fails.
    void accept() override;

private:
    void OnInitDialog();
};
