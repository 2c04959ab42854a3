#include "app/ui/CTabFirmware.h"

CTabFirmware::CTabFirmware(QWidget* parent) : QWidget(parent) { ui.setupUi(this); }

void CTabFirmware::RefreshImageList() {}
