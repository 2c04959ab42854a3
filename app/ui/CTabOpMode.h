// The "Mode" page: the operation mode as three radio buttons.
#pragma once

#include <QWidget>

#include "app/core/PageValues.h"
#include "ui_CTabOpMode.h"

class CTabOpMode : public QWidget {
    Q_OBJECT
public:
    explicit CTabOpMode(TPageValues& values, QWidget* parent = nullptr);
    // true: the controls into the values; false: the values into the controls.
    void UpdateData(bool save);

    Ui::CTabOpMode ui;

private:
    TPageValues& values_;
};
