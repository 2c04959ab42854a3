// The "RS232" page: the serial line of a V24 reader, or its default settings.
#pragma once

#include <QWidget>

#include "app/core/PageValues.h"
#include "ui_CTabV24.h"

class CTabV24 : public QWidget {
    Q_OBJECT
public:
    explicit CTabV24(TPageValues& values, QWidget* parent = nullptr);
    void UpdateData(bool save);

    Ui::CTabV24 ui;

private:
    void OnBnClickedDefaultSettings();

    TPageValues& values_;
};
