// The "Prefs" page: the log file and the slow bootloader start, which act
// on the settings at once.
#pragma once

#include <QWidget>

#include "ui_CTabPrefs.h"

class CTabPrefs : public QWidget {
    Q_OBJECT
public:
    explicit CTabPrefs(QWidget* parent = nullptr);

    Ui::CTabPrefs ui;

private:
    void OnBnClickedLogToFile();
    void OnBnClickedSlowBoot();
};
