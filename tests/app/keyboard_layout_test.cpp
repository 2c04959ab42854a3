// Layout of the keyboard page (template 131) and the key dialog (template
// 132) at the templates' sizes, rendered for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "app/ui/CDlgKeyboardKeys.h"
#include "app/ui/CTabKeyboard.h"
#include "reader/ConfigMemory.h"
#include "tests/app/AppFixture.h"
#include "tests/app/LayoutCheck.h"

namespace {

// Dialog units of the application font in pixels.
QSize DialogUnits(int width, int height) {
    const QFontMetrics metrics(QApplication::font());
    return QSize(width * metrics.averageCharWidth() / 4, height * metrics.height() / 8);
}

class KeyboardLayoutTest : public AppFixture {};

TEST_F(KeyboardLayoutTest, PageAndDialog) {
    SetConfigWord(kCfgFirmwareVersion, 0x0420);
    TPageValues values;
    CTabKeyboard page(values);
    page.ui.defaultButton->click();
    for (const std::string& problem : CheckLayout(&page, "CTabKeyboard", DialogUnits(320, 205))) ADD_FAILURE() << problem;
    // The default lines fit without scrolling sideways.
    EXPECT_LE(page.ui.keyList->sizeHintForColumn(0), page.ui.keyList->viewport()->width());

    std::vector<std::string> problems;
    CDlgKeyboardKeys::runner = [&problems](CDlgKeyboardKeys& d) {
        problems = CheckLayout(&d, "CDlgKeyboardKeys", DialogUnits(186, 142));
        return 0;
    };
    CDlgKeyboardKeys dialog;
    dialog.choice.asciiIndex = 0;
    dialog.choice.keyIndex = 68;
    dialog.Run();
    CDlgKeyboardKeys::runner = nullptr;
    for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

}  // namespace
