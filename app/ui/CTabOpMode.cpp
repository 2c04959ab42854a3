/*
 * Moves the operation mode between the three radio buttons and the shared page values in either
 * direction. The constructor fills the buttons from the values once.
 */
#include "app/ui/CTabOpMode.h"

CTabOpMode::CTabOpMode(TPageValues& values, QWidget* parent) : QWidget(parent), values_(values) {
    ui.setupUi(this);
    UpdateData(false);
}

void CTabOpMode::UpdateData(bool save) {
    QRadioButton* const radios[] = {ui.intelligentComRadio, ui.keyboardRadio, ui.transparentComRadio};
    if (save) {
        // The -1 stays when no button is checked. For example, after loading a mode outside 0..2
        // leaves all three unchecked, saving gives -1.
        values_.mode = -1;
        for (int i = 0; i < 3; ++i) {
            if (radios[i]->isChecked()) values_.mode = i;
        }
        return;
    }
    // Exclusive radio buttons cannot all be unchecked otherwise.
    for (int i = 0; i < 3; ++i) {
        radios[i]->setAutoExclusive(false);
        radios[i]->setChecked(values_.mode == i);
        radios[i]->setAutoExclusive(true);
    }
}
