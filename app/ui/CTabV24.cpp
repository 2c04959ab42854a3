/*
 * Mirrors the serial settings of the page values: the line-feed flag, the default-settings flag,
 * and the baud and parity indices. Clicking the default box saves the page, lets V24DefaultClicked
 * change the values, and loads them back.
 */
#include "app/ui/CTabV24.h"

#include "app/core/ErrorGuard.h"
#include "app/core/SetupPages.h"

CTabV24::CTabV24(TPageValues& values, QWidget* parent) : QWidget(parent), values_(values) {
    ui.setupUi(this);
    // The list index, not the rate, goes into the values; for example, index 3 is 9600 baud.
    ui.baudList->addItems({"1200", "2400", "4800", "9600", "19200", "38400", "57600"});
    ui.parityList->addItems({"None", "Even", "Odd"});
    UpdateData(false);
    connect(ui.defaultSettingsCheck, &QCheckBox::clicked, this, [this] { Guarded([this] { OnBnClickedDefaultSettings(); }); });
}

void CTabV24::UpdateData(bool save) {
    if (save) {
        values_.appendLF = ui.appendLineFeedCheck->isChecked() ? 1 : 0;
        values_.useDefault = ui.defaultSettingsCheck->isChecked() ? 1 : 0;
        values_.baudIndex = ui.baudList->currentIndex();
        values_.parityIndex = ui.parityList->currentIndex();
        return;
    }
    ui.appendLineFeedCheck->setChecked(values_.appendLF != 0);
    ui.defaultSettingsCheck->setChecked(values_.useDefault != 0);
    // v24DefaultEnabled decides whether the default box itself can be changed.
    ui.defaultSettingsCheck->setEnabled(values_.v24DefaultEnabled);
    ui.baudList->setCurrentIndex(values_.baudIndex);
    ui.parityList->setCurrentIndex(values_.parityIndex);
    // Baud and parity can be edited only while the default settings are off.
    ui.baudList->setEnabled(values_.useDefault == 0);
    ui.parityList->setEnabled(values_.useDefault == 0);
}

void CTabV24::OnBnClickedDefaultSettings() {
    // Saving first hands V24DefaultClicked the box's new state. Loading afterwards shows whatever
    // it changed.
    UpdateData(true);
    V24DefaultClicked(values_);
    UpdateData(false);
}
