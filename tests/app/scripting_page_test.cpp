// The Scripting page: choosing a script, compiling it into the image, the
// compile errors, and the layout.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "app/ui/CTabScripting.h"
#include "app/ui/CZYNConfigDlg.h"
#include "compiler/CompileScript.h"
#include "objlib/ConfigImage.h"
#include "tests/app/AppFixture.h"
#include "tests/app/LayoutCheck.h"
#include "tests/reader/LogCapture.h"
#include "tests/support/Bounded.h"

namespace {

// Offset and length in ConfigImage of the compiled script, the range compared after the second
// compile; the failing compiles must leave the marker byte at this offset alone.
constexpr int kScriptArea = 0x19C;
constexpr int kScriptSize = 596;
// Offset and length of the secret bytes, compared the same way against a compile of the second
// script alone.
constexpr int kSecretArea = 2;
constexpr int kSecretSize = 62;

// Each test gets a fresh page and a protocol capture at info level, so in a test the text of every
// compile piles up in log.
class ScriptingPageTest : public AppFixture {
protected:
    // Drives the page as a user would: the path goes into the edit and the button's click does the
    // rest, so the compile reads its path back from the edit.
    void Compile(const std::string& path) {
        page.ui.scriptPathEdit->setText(QString::fromStdString(path));
        page.ui.compileScriptButton->click();
    }

    // Declared before page, so the capture exists before the page is built and outlives it.
    LogCapture log{ProtocolLog, LogLevelInfo};
    CTabScripting page;
};

// The path is far wider than the edit, yet the caret at its end keeps the file name in view, with
// nothing selected.
TEST_F(ScriptingPageTest, SelectPutsThePathWithTheCaretAtTheEnd) {
    const std::string path = "/a/rather/long/folder/name/that/does/not/fit/into/the/edit/at/all/reader.zyn.c";
    prompts.paths = {path};
    page.ui.selectScriptButton->click();
    // One prompt for the one click, with the filter string the page passes to it.
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].kind, "open");
    EXPECT_EQ(prompts.asked[0].text, "Script Code Files (*.zyn.c)|Script Header Files (*.zyn.h)|All Files (*)");
    EXPECT_EQ(page.ui.scriptPathEdit->text().toStdString(), path);
    EXPECT_EQ(page.ui.scriptPathEdit->cursorPosition(), static_cast<int>(path.size()));
    EXPECT_FALSE(page.ui.scriptPathEdit->hasSelectedText());

    // Cancel leaves the edit as it is.
    page.ui.selectScriptButton->click();
    EXPECT_EQ(page.ui.scriptPathEdit->text().toStdString(), path);
}

TEST_F(ScriptingPageTest, CompileErrorsAreLoggedWithoutSuccessLine) {
    const std::string bad = home.Write("bad.zyn.c", "byte x;\nvoid main() {\n  x = (1;\n}\n");
    // However long the folder, the syntax error's line keeps the file's own
    // name, the line number and the whole reason.
    const struct {
        const char* name;
        std::string path;
        std::string ending;  // of the error line, which starts with "Error: "
    } cases[] = {
        {"syntax", bad, "/bad.zyn.c(3): missing parenthesis"},
        {"missing file", home.Path("missing.zyn.c"), ""},
        {"empty edit", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker in the script area, checked after both compiles of the case: a failed compile
        // must not touch the image.
        ConfigImage[kScriptArea] = 0x42;
        {
            LogCapture all(ProtocolLog, LogLevelInfo);
            Compile(c.path);
            const std::string text = all.Text();
            // The header is searched in the form the protocol logs it, and the error after it, so
            // the error belongs to this compile.
            const auto at = text.find(AsLogged({"\nCompiling script '" + c.path + "'\n"}));
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_NE(text.find("\nError: ", at), std::string::npos) << text;
            EXPECT_EQ(text.find("successfully"), std::string::npos) << text;
        }
        {
            // The error line alone is of the error level.
            LogCapture errors(ProtocolLog, LogLevelError);
            // Compiling again with only the error level captured: the first line must be the
            // error, within 199 bytes, and the header must not pass that filter.
            Compile(c.path);
            const std::string line = errors.Text().substr(0, errors.Text().find('\n'));
            EXPECT_EQ(line.rfind("Error: ", 0), 0u) << line;
            EXPECT_TRUE(line.ends_with(c.ending)) << line;
            EXPECT_LE(line.size(), 199u);
            EXPECT_EQ(errors.Text().find("Compiling"), std::string::npos) << errors.Text();
        }
        EXPECT_EQ(ConfigImage[kScriptArea], 0x42);
    }
}

// Too large for the RAM: the report above 100, then the limit's message
// with no position, and the image as it was.
TEST_F(ScriptingPageTest, ATooLargeScriptShowsItsReportFirst) {
    std::string text;
    // Two hundred byte variables overflow the RAM, which the report shows as 162% before the
    // limit's error.
    for (int k = 0; k < 200; ++k) text += "byte v" + std::to_string(k) + ";\n";
    const std::string path = home.Write("ram200.zyn.c", text + "void main() { v0 = v1; }\n");
    ConfigImage[kScriptArea] = 0x42;
    Compile(path);
    const std::string shown = log.Text();
    EXPECT_NE(shown.find(AsLogged({"\nCompiling script '" + path + "'\n"}) +
                         "Occupied Space:\nROM: 1%\nRAM: 162%\nSecret: 0%\n"
                         "Error: Occupied space in RAM exceeds available space\n"),
              std::string::npos)
        << shown;
    // The marker shows that nothing was written after the size check failed.
    EXPECT_EQ(ConfigImage[kScriptArea], 0x42);
}

TEST_F(ScriptingPageTest, SecondCompilationReplacesTheFirst) {
    // Four secrets and more code than the second script, so any byte the second compile failed to
    // overwrite would remain.
    const std::string first =
        "secret byte s[] = {1, 2, 3, 4};\nbyte x; byte y;\n"
        "void main() {\n  x = y; x += 1; y = x; x = s[1];\n}\n";
    const std::string second = "secret byte t[] = {9};\nbyte x;\nvoid main() {\n  x = 1;\n}\n";
    Compile(home.Write("first.zyn.c", first));
    Compile(home.Write("second.zyn.c", second));

    // The reference image: the second script compiled alone into a zeroed buffer; matching its
    // script and secret ranges shows that nothing of the first compile is left.
    std::array<unsigned char, sizeof ConfigImage> expected;
    expected.fill(0);
    int count = 0;
    CompileScriptText("second.zyn.c", second, {}, expected.data(), count);
    EXPECT_EQ(std::memcmp(ConfigImage + kScriptArea, expected.data() + kScriptArea, kScriptSize), 0);
    EXPECT_EQ(std::memcmp(ConfigImage + kSecretArea, expected.data() + kSecretArea, kSecretSize), 0);
    // The single secret t counts once, both globally and in the reference compile.
    EXPECT_EQ(SecretCount, 1);
    EXPECT_EQ(count, 1);

    const std::string text = log.Text();
    const auto at = text.find(AsLogged({"\nCompiling script '" + home.Path("second.zyn.c") + "'\n"}));
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("Script has been compiled successfully.\n", at), std::string::npos) << text;
    // No error anywhere in the log, the first compile's output included.
    EXPECT_EQ(text.find("Error: "), std::string::npos) << text;
}

// The page in the main dialog's tab, as the user sees it.
TEST_F(ScriptingPageTest, Layout) {
    CZYNConfigDlg dialog;
    dialog.scripting->ui.scriptPathEdit->setText("/home/user/scripts/reader.zyn.c");
    // The scripting page becomes the only tab, so the check sees just it under the name it is
    // recorded with.
    dialog.ui.tabs->clear();
    dialog.ui.tabs->addTab(dialog.scripting, "Scripting");
    const auto problems = CheckLayout(&dialog, "main-page-scripting");
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
