// The "Keyboard Emu" page: the key table of keyboard emulation, the key
// repeat rate and the ALT-codes flag.
#pragma once

#include <QWidget>

#include "app/core/PageValues.h"
#include "ui_CTabKeyboard.h"

class CTabKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit CTabKeyboard(TPageValues& values, QWidget* parent = nullptr);
    void UpdateData(bool save);
    // Rebuilds the key list from ConfigImage.
    void FillKeyList();

    Ui::CTabKeyboard ui;

private:
    TPageValues& values_;
};
