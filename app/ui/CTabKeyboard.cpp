#include "app/ui/CTabKeyboard.h"

CTabKeyboard::CTabKeyboard(TPageValues& values, QWidget* parent) : QWidget(parent), values_(values) {
    ui.setupUi(this);
}

void CTabKeyboard::UpdateData(bool) {}

void CTabKeyboard::FillKeyList() {}
