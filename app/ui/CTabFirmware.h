// The "Firmware" page: the firmware images in the program directory that fit
// the connected reader, and programming the chosen one.
#pragma once

#include <QWidget>

#include "ui_CTabFirmware.h"

class CTabFirmware : public QWidget {
    Q_OBJECT
public:
    explicit CTabFirmware(QWidget* parent = nullptr);
    // Lists the compatible images anew.
    void RefreshImageList();

    Ui::CTabFirmware ui;
};
