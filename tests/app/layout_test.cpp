// The main dialog and its pages rendered offscreen: no control outside its
// parent, no overlaps, no cut captions; the window's frame, where extra
// height goes, and how tall the long drop-down lists open.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QScrollBar>

#include "app/ui/CDlgKeyboardKeys.h"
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
                 {dialog.keyboard, "page-keyboard"},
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

// A main window with caption, system menu, minimise and close box. The pages
// keep their height whichever tabs show; a taller window shows more protocol.
TEST_F(LayoutTest, MainWindowFrameAndExtraHeight) {
    CZYNConfigDlg dialog;
    const Qt::WindowFlags flags = dialog.windowFlags();
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                Qt::WindowCloseButtonHint}) {
        EXPECT_TRUE(flags.testFlag(hint)) << hint;
    }
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    ASSERT_EQ(Joined(CheckLayout(&dialog, "main-dialog")), "");
    const int tabs = dialog.ui.tabs->height();
    const int protocol = dialog.ui.protocolList->height();
    dialog.ShowTabs(0x7F);
    ASSERT_EQ(Joined(CheckLayout(&dialog, "main-dialog-taller", dialog.size() + QSize(0, 300))), "");
    EXPECT_EQ(dialog.ui.tabs->height(), tabs);
    EXPECT_EQ(dialog.ui.protocolList->height(), protocol + 300);
}

// The port list (257 entries), the ASCII list (97) and the key list (70)
// open with about 20 rows and a scroll bar, not as tall as the screen.
TEST_F(LayoutTest, LongListsOpenWithAboutTwentyRows) {
    CZYNConfigDlg dialog;
    dialog.show();
    std::vector<QComboBox*> lists = {dialog.ui.portList};
    CDlgKeyboardKeys::runner = [&lists](CDlgKeyboardKeys& d) {
        d.show();
        for (QComboBox* list : {d.ui.asciiList, d.ui.keyList}) lists.push_back(list);
        for (QComboBox* list : lists) {
            SCOPED_TRACE(list->objectName().toStdString());
            list->showPopup();
            QAbstractItemView* view = list->view();
            const int rows = view->viewport()->height() / view->sizeHintForRow(0);
            EXPECT_GE(rows, 15);
            EXPECT_LE(rows, 21);
            EXPECT_TRUE(view->verticalScrollBar()->isVisible());
            list->hidePopup();
        }
        return 0;
    };
    CDlgKeyboardKeys keys(&dialog);
    keys.Run();
    CDlgKeyboardKeys::runner = nullptr;
    EXPECT_EQ(lists.size(), 3u);
}

}  // namespace
