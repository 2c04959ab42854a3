#include "app/ui/CTabScripting.h"

CTabScripting::CTabScripting(QWidget* parent) : QWidget(parent) { ui.setupUi(this); }
