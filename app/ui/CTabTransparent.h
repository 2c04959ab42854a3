// The "Transparent" page: LEDs, volume and beep at start-up.
#pragma once

#include <QWidget>

#include "app/core/PageValues.h"
#include "ui_CTabTransparent.h"

class CTabTransparent : public QWidget {
    Q_OBJECT
public:
    explicit CTabTransparent(TPageValues& values, QWidget* parent = nullptr);
    void UpdateData(bool save);

    Ui::CTabTransparent ui;

private:
    TPageValues& values_;
};
