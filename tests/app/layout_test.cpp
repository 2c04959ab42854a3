// The main dialog and its Mode, RS232, Transparent and Prefs pages rendered
// offscreen: no control outside its parent, no overlaps, no cut captions.
#include <gtest/gtest.h>

#include "app/ui/CZYNConfigDlg.h"
#include "tests/app/AppFixture.h"
#include "tests/app/LayoutCheck.h"

namespace {

class LayoutTest : public AppFixture {};

std::string Joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const auto& p : problems) text += p + "\n";
    return text;
}

TEST_F(LayoutTest, MainDialogAndItsPages) {
    CZYNConfigDlg dialog;
    EXPECT_EQ(Joined(CheckLayout(&dialog, "main-dialog")), "");
    const struct {
        QWidget* page;
        const char* name;
    } pages[] = {{dialog.opMode, "page-mode"},
                 {dialog.v24, "page-rs232"},
                 {dialog.transparent, "page-transparent"},
                 {dialog.prefs, "page-prefs"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.name);
        dialog.ui.tabs->clear();
        dialog.ui.tabs->addTab(p.page, p.name);
        EXPECT_EQ(Joined(CheckLayout(&dialog, std::string("main-") + p.name)), "");
    }
}

}  // namespace
