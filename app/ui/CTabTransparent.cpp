/*
 * Maps four combo boxes to index fields of the shared page values: the green LED, the red LED, the
 * volume and the start-up beep.
 */
#include "app/ui/CTabTransparent.h"

CTabTransparent::CTabTransparent(TPageValues& values, QWidget* parent) : QWidget(parent), values_(values) {
    ui.setupUi(this);
    // Item order fixes the stored index. "Off" is 0, "On" 1 and "Blink" 2; volume index 2 is
    // "50%".
    ui.greenList->addItems({"Off", "On", "Blink"});
    ui.redList->addItems({"Off", "On", "Blink"});
    ui.volumeList->addItems({"0%", "25%", "50%", "75%", "100%"});
    ui.beepList->addItems({"None", "Low", "High", "Success", "Failed"});
    UpdateData(false);
}

void CTabTransparent::UpdateData(bool save) {
    if (save) {
        values_.greenIndex = ui.greenList->currentIndex();
        values_.redIndex = ui.redList->currentIndex();
        values_.volumeIndex = ui.volumeList->currentIndex();
        values_.beepIndex = ui.beepList->currentIndex();
        return;
    }
    ui.greenList->setCurrentIndex(values_.greenIndex);
    ui.redList->setCurrentIndex(values_.redIndex);
    ui.volumeList->setCurrentIndex(values_.volumeIndex);
    ui.beepList->setCurrentIndex(values_.beepIndex);
    // On load, the LED lists follow ledsEnabled and the sound lists follow soundEnabled. Saving
    // copies their indices even while they are disabled.
    ui.greenList->setEnabled(values_.ledsEnabled);
    ui.redList->setEnabled(values_.ledsEnabled);
    ui.volumeList->setEnabled(values_.soundEnabled);
    ui.beepList->setEnabled(values_.soundEnabled);
}
