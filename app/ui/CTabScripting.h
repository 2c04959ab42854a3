// The "Scripting" page: a script source is chosen and compiled into the image.
#pragma once

#include <QWidget>

#include "ui_CTabScripting.h"

class CTabScripting : public QWidget {
    Q_OBJECT
public:
    explicit CTabScripting(QWidget* parent = nullptr);

    Ui::CTabScripting ui;
};
