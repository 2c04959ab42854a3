// The "Scripting" page: a script source is chosen and compiled into the image.
#pragma once

#include <QWidget>

#include "ui_CTabScripting.h"

class CTabScripting : public QWidget {
    Q_OBJECT
public:
    explicit CTabScripting(QWidget* parent = nullptr);

    // The open-file dialog; the chosen path goes into the edit.
    void OnBnClickedSelectScript();
    // Compiles the file the edit names, with the memory report.
    void OnBnClickedCompileScript();

    Ui::CTabScripting ui;
};
