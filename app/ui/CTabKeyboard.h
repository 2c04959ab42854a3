// The "Keyboard Emu" page: the key table of keyboard emulation, the key
// repeat rate and the ALT-codes flag. The key table is edited directly in
// ConfigImage; the rate and the flag are page values.
#pragma once

#include <QWidget>

#include "app/core/PageValues.h"
#include "ui_CTabKeyboard.h"

class CTabKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit CTabKeyboard(TPageValues& values, QWidget* parent = nullptr);
    // The rate list and the ALT-codes box into the page values (save) or back.
    void UpdateData(bool save);
    // Rebuilds the key list from ConfigImage.
    void FillKeyList();
    // Shows a key repeat rate in milliseconds as the nearest list entry above it.
    void SetKeyRate(unsigned ms);
    // Replaces the key table by the default set.
    void LoadDefaultKeys();

    void OnLbnDblclkKeyList();
    void OnBnClickedDefault();
    void OnBnClickedAdd();
    void OnBnClickedDelete();

    Ui::CTabKeyboard ui;

private:
    TPageValues& values_;
};
