// The Firmware page on its own: the image list from the program folder, the
// commands that end before any reader work, the time line and the layout.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/CTabFirmware.h"
#include "app/ui/CZYNConfigDlg.h"
#include "objlib/ProgramDir.h"
#include "platform/Beep.h"
#include "platform/Clock.h"
#include "tests/app/AppFixture.h"
#include "tests/app/LayoutCheck.h"
#include "tests/reader/BixWriter.h"
#include "tests/reader/LogCapture.h"

namespace {

// A small firmware image: flash info with the given compatibility and description, and a code
// segment of two values from address 0.
std::string Firmware(std::uint8_t compatibility, const std::string& description) {
    return BixWriter().FlashInfo(1, compatibility, description).Segment("code").Block(0, {1, 2}).Bytes();
}

// An application image: its compatibility byte stays 0.
std::string Application(const std::string& description) {
    // The appinfo segment holds 0x80 at address 16 and the description one character per address
    // from 256, the form TSegment::ReadText reads.
    return BixWriter().Segment("appinfo").Block(16, {0x80}).Text(256, description).Bytes();
}

class FirmwarePageTest : public AppFixture {
protected:
    // page, a later member, is built before this body runs, so the tests write their files and
    // call RefreshImageList themselves.
    FirmwarePageTest() : programDir(home.Path("program") + "/") {
        std::filesystem::create_directories(programDir);
        SetProgramDir(programDir.c_str());
    }
    ~FirmwarePageTest() override { SetProgramDir(""); }

    void Write(const std::string& name, const std::string& bytes) { home.Write("program/" + name, bytes); }

    std::vector<std::string> Items() const {
        std::vector<std::string> items;
        for (int i = 0; i < page.ui.imageList->count(); ++i)
            items.push_back(page.ui.imageList->item(i)->text().toStdString());
        return items;
    }
    // The row of the first selected item, or -1 when nothing is selected.
    int Selected() const {
        const auto selected = page.ui.imageList->selectedItems();
        return selected.isEmpty() ? -1 : page.ui.imageList->row(selected.first());
    }

    // A fresh capture of the protocol.
    LogCapture& Log() {
        // Resetting first detaches the old capture before the new one attaches to ProtocolLog, so
        // the two never record at the same time.
        log_.reset();
        log_ = std::make_unique<LogCapture>(ProtocolLog, LogLevelInfo);
        return *log_;
    }

    std::string programDir;
    CTabFirmware page;

private:
    std::unique_ptr<LogCapture> log_;
};

// One image-list case: the files to write, the product type byte, the expected protocol text and
// the expected items in list order.
struct ListCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    int productType;
    std::string log;
    std::vector<std::string> items;
};

TEST_F(FirmwarePageTest, ImageList) {
    // "none" lists nothing, because no name ends in ".bix" and folder.bix is a folder; the broken
    // file's error lands inside the search line; the byte-wise case orders 'B' (0x42) before '_'
    // (0x5F) before 'a' (0x61) before 'b', matches ".bix" in any case and drops ".bixx".
    const std::vector<ListCase> cases = {
        {"none",
         {{"notes.txt", Firmware(31, "T")}, {"image.bix.old", Firmware(31, "O")}},
         31,
         "Searching compatible flash images: 0 images found\n",
         {}},
        {"one",
         {{"a.bix", Firmware(31, "Firmware A")}},
         31,
         "Searching compatible flash images: 1 image found\n",
         {"Firmware A (a.bix)"}},
        {"broken file",
         {{"a.bix", Firmware(31, "A")}, {"b.bix", BixWriter().Magic(0x1234).Bytes()}, {"c.bix", Firmware(31, "C")}},
         31,
         "Searching compatible flash images: File b.bix: invalid file\n2 images found\n",
         {"A (a.bix)", "C (c.bix)"}},
        {"application for type 0",
         {{"app.bix", Application("App")}, {"fw.bix", Firmware(31, "Fw")}},
         0,
         "Searching compatible flash images: 1 image found\n",
         {"App (app.bix)"}},
        {"application not for type 31",
         {{"app.bix", Application("App")}, {"fw.bix", Firmware(31, "Fw")}},
         31,
         "Searching compatible flash images: 1 image found\n",
         {"Fw (fw.bix)"}},
        {"byte-wise order, any case",
         {{"b.BIX", Firmware(31, "1")},
          {"a.Bix", Firmware(31, "2")},
          {"_.bix", Firmware(31, "3")},
          {"B.bix", Firmware(31, "4")},
          {"c.bixx", Firmware(31, "5")}},
         31,
         "Searching compatible flash images: 4 images found\n",
         {"4 (B.bix)", "3 (_.bix)", "2 (a.Bix)", "1 (b.BIX)"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder that holds only a subfolder named folder.bix,
        // which must not be listed.
        std::filesystem::remove_all(programDir);
        std::filesystem::create_directories(programDir + "folder.bix");  // not a regular file
        for (const auto& [name, bytes] : c.files) Write(name, bytes);
        // The cases show the page listing only images whose compatibility byte equals this product
        // type byte: firmware 31 for type 31, the application (byte 0) for type 0.
        ConfigImage[0x3F0] = static_cast<unsigned char>(c.productType);
        LogCapture& log = Log();
        page.RefreshImageList();
        EXPECT_EQ(log.Text(), c.log);
        EXPECT_EQ(Items(), c.items);
        ASSERT_EQ(page.ImagePaths().size(), c.items.size());
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const std::string& item = c.items[i];
            // The text between "(" and the final ")": for "A (a.bix)" find('(') is 2, so substr(3,
            // 9 - 2 - 2) is "a.bix".
            const std::string name = item.substr(item.find('(') + 1, item.size() - item.find('(') - 2);
            EXPECT_EQ(page.ImagePaths()[i], programDir + name);
        }
    }
}

// Refreshing with the same two images keeps row 1 selected; a third image changes the count and
// clears the selection.
TEST_F(FirmwarePageTest, SelectionIsKeptOnlyOnAnEqualCount) {
    ConfigImage[0x3F0] = 31;
    Write("a.bix", Firmware(31, "A"));
    Write("b.bix", Firmware(31, "B"));
    page.RefreshImageList();
    page.ui.imageList->setCurrentRow(1);
    page.RefreshImageList();
    EXPECT_EQ(Selected(), 1);
    Write("c.bix", Firmware(31, "C"));
    page.RefreshImageList();
    EXPECT_EQ(Selected(), -1);
}

// Without a selection the button and a double click that selects no row each log the no-selection
// line, and no question is asked.
TEST_F(FirmwarePageTest, NoSelectionAndDeclinedQuestionEndTheCommand) {
    ConfigImage[0x3F0] = 31;
    Write("a.bix", Firmware(31, "A"));
    page.RefreshImageList();
    LogCapture& log = Log();
    page.ui.programButton->click();
    QWidget* viewport = page.ui.imageList->viewport();
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, viewport->height() - 5),
                    viewport->mapToGlobal(QPointF(5, viewport->height() - 5)), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(viewport, &dbl);
    EXPECT_EQ(log.Text(), "No flash image have been selected.\nNo flash image have been selected.\n");
    EXPECT_TRUE(prompts.asked.empty());

    // The unscripted question, with No as its default, is answered No, so the command is canceled
    // before any time line.
    page.ui.imageList->setCurrentRow(0);
    page.ui.programButton->click();
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "question");
    EXPECT_EQ(prompts.asked[0].caption, "Warning");
    EXPECT_EQ(prompts.asked[0].text, "Do you really want to update the firmware of the transponder reader?");
    EXPECT_TRUE(prompts.asked[0].defaultNo);
    EXPECT_TRUE(log.Contains("Programming have be canceled.\n"));
    EXPECT_FALSE(log.Contains("Time: "));
}

// Checking and then unchecking each log the full warning, and the box ends unchecked.
TEST_F(FirmwarePageTest, SuppressFlashCheckWarnsOnEveryClick) {
    const std::string warning =
        "\n*** Warning! ***\n\nDeactivating this function may lead to\na permanent damage of the device.\n"
        "Therefore, you know what you are doing.\n";
    LogCapture& log = Log();
    page.ui.suppressFlashCheck->click();
    page.ui.suppressFlashCheck->click();
    EXPECT_FALSE(page.ui.suppressFlashCheck->isChecked());
    EXPECT_EQ(log.Text(), warning + warning);
}

// The clock advances only at the result beep, so the time line shows
// exactly that much.
class AdvancingBeeper : public platform::Beeper {
public:
    // The clock moves only inside Beep, by ms per beep.
    AdvancingBeeper(platform::FakeClock& clock, std::uint64_t ms) : clock_(clock), ms_(ms) {}
    void Beep(platform::BeepKind kind) override {
        kinds.push_back(kind);
        clock_.Advance(ms_);
    }
    std::vector<platform::BeepKind> kinds;

private:
    platform::FakeClock& clock_;
    std::uint64_t ms_;
};

// With the confirmation suppressed and no reader connected, the command fails with "Not
// connected."; each case gets a fresh fake clock starting at 123456, so the time line shows only
// the advance at the beep: 61005 ms gives "61.005", 0 gives "0.000".
TEST_F(FirmwarePageTest, FailureLinesAndTimeLineWithoutAReader) {
    ConfigImage[0x3F0] = 31;
    Write("a.bix", Firmware(31, "A"));
    page.RefreshImageList();
    page.ui.imageList->setCurrentRow(0);
    page.ui.suppressConfirmation->click();
    const struct {
        std::uint64_t ms;
        const char* line;
    } cases[] = {{7, "Time: 0.007 seconds\n"}, {61005, "Time: 61.005 seconds\n"}, {0, "Time: 0.000 seconds\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        platform::FakeClock clock(123456);
        platform::ScopedClock clockScope(clock);
        AdvancingBeeper beeper(clock, c.ms);
        platform::ScopedBeeper beeperScope(beeper);
        LogCapture& log = Log();
        page.ui.programButton->click();
        EXPECT_EQ(log.Text(), std::string("Error: Not connected.\n\n*** Programming failed ***\n") + c.line);
        EXPECT_EQ(beeper.kinds, std::vector<platform::BeepKind>{platform::BeepKind::Error});
    }
    EXPECT_TRUE(prompts.asked.empty());
}

// The page in the main dialog's tab, as the user sees it.
TEST_F(FirmwarePageTest, Layout) {
    // A long sample item fills the list, and the tabs hold only the Firmware page; the picture is
    // written as main-page-firmware.png.
    CZYNConfigDlg dialog;
    dialog.firmware->ui.imageList->addItem("ZYN Sarnet firmware V4.20 (zyn_sarnet_v420.bix)");
    dialog.ui.tabs->clear();
    dialog.ui.tabs->addTab(dialog.firmware, "Firmware");
    const auto problems = CheckLayout(&dialog, "main-page-firmware");
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
