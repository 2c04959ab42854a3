// The compiler entries: the memory limits, the memory report and the store
// into the configuration image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "compiler/CompileScript.h"
#include "objlib/ConfigImage.h"
#include "objlib/LogChannel.h"
#include "objlib/LogSinks.h"
#include "tests/compiler/CompileFixture.h"
#include "tests/support/Bounded.h"
#include "tests/support/Positioned.h"
#include "tests/support/TempDir.h"

namespace {

using namespace compiler_test;

constexpr int kScriptArea = 0x19C;
constexpr int kSecretArea = 2;

// A statement that holds temps temporaries at once (0, 2 or 3), and its code
// bytes.
std::pair<std::string, int> Holding(int temps) {
    if (temps == 2) return {"x = (x + y) * (x - y);\n", 15};
    if (temps == 3) return {"x = (x + y) * ((x - y) * (y - x));\n", 23};
    return {"", 0};
}

// A script of exactly code bytes of program, ram RAM bytes and secrets
// secret bytes (code at least 6, ram at least 10); main's temporaries come
// after the ram bytes, and its first statement holds temps of them.
std::string Sized(int code, int ram, int secrets, int temps = 0) {
    std::string text = "byte x; byte y;\n";
    for (int left = ram - 10, k = 0; left > 0; left -= 200, ++k) {
        text += "byte pad" + std::to_string(k) + "[" + std::to_string(std::min(left, 200)) + "];\n";
    }
    if (secrets > 0) {
        text += "secret byte s[] = {";
        for (int k = 0; k < secrets; ++k) text += (k ? ", " : "") + std::to_string(k + 1);
        text += "};\n";
    }
    // The jump to main and the final return take 3 bytes; "x = y;" takes 3
    // and "x += 1;" 4.
    const auto [holding, holdingBytes] = Holding(temps);
    int body = code - 3 - holdingBytes;
    int fours = 0;
    while (body % 3 != 0) {
        body -= 4;
        ++fours;
    }
    text += "void main() {\n" + holding;
    for (int k = 0; k < body / 3; ++k) text += "x = y;\n";
    for (int k = 0; k < fours; ++k) text += "x += 1;\n";
    return text + "}\n";
}

// ProtocolLog into a memory list box while the fixture lives; an image full
// of 0xA5 with a secret count of 77.
class CompileEntry : public ::testing::Test {
protected:
    void SetUp() override {
        LogSinks = TLogSinks();
        LogSinks.listBox.listBox = &list;
        LogSinks.listBox.NewLine();
        LogSinks.listBox.on = true;
        ProtocolLog.sinks = &LogSinks;
        ProtocolLog.level = 3;
        image.fill(0xA5);
    }
    void TearDown() override {
        ProtocolLog.sinks = nullptr;
        ProtocolLog.level = 0;
        LogSinks = TLogSinks();
    }

    // Compiles text into image and count; the error text, "" on success.
    std::string Store(const std::string& text, bool report = true, const TSourceFileMap& includes = {}) {
        try {
            size = CompileScriptText("script.zyn.c", text, includes, image.data(), count, report);
        } catch (const char* message) {
            return message;
        }
        return "";
    }
    std::vector<std::string> Report() const {
        std::vector<std::string> lines = list.items;
        if (!lines.empty() && lines.back().empty()) lines.pop_back();
        return lines;
    }
    bool Untouched() const {
        std::array<unsigned char, kConfigSize> fresh;
        fresh.fill(0xA5);
        return image == fresh && count == 77;
    }

    TMemoryListView list;
    std::array<unsigned char, kConfigSize> image{};
    int count = 77;
    TScriptSize size;
};

TEST_F(CompileEntry, TheLargestScriptFitsExactly) {
    ASSERT_EQ(Store(Sized(596, 128, 62)), "");
    EXPECT_EQ(size.code, 596);
    EXPECT_EQ(size.ram, 128);
    EXPECT_EQ(size.secrets, 62);
    EXPECT_EQ(count, 62);
    EXPECT_EQ(Report(), (std::vector<std::string>{"Occupied Space:", "ROM: 100%", "RAM: 100%", "Secret: 100%"}));
    for (int k = 0; k < 62; ++k) EXPECT_EQ(image[static_cast<size_t>(kSecretArea + k)], k + 1);
    EXPECT_EQ(image[kScriptArea], 0x18);
    EXPECT_EQ(image[kScriptArea + 595], 0x00);  // the final return
    // Nothing outside the two areas changes.
    for (int a = 0; a < kConfigSize; ++a) {
        const bool inside = (a >= kSecretArea && a < kSecretArea + 62) || (a >= kScriptArea && a < kScriptArea + 596);
        if (!inside) {
            EXPECT_EQ(image[static_cast<size_t>(a)], 0xA5) << a;
        }
    }
    // The stored script runs from the image.
    ScriptMachine machine;
    machine.LoadImage(image.data());
    EXPECT_TRUE(machine.Run().ok()) << machine.Report();
    EXPECT_EQ(machine.Ram()[8], 2);
}

TEST_F(CompileEntry, OneByteMoreThanALimitChangesNothing) {
    // The report comes before the limits are tested, which go ROM, RAM,
    // secrets; their messages carry no position. A function's temporaries
    // start at the low byte of the RAM size and run round from 255 to 0;
    // each adds to the figure: 304 + 2 bytes give 239%, 258 + 3 give 203%,
    // 255 + 3 give 201%.
    const char* const kRom = "Occupied space in ROM exceeds available space";
    const char* const kRam = "Occupied space in RAM exceeds available space";
    const char* const kSecret = "Occupied secret space exceeds available space";
    const struct {
        int code, ram, secrets, temps;
        const char* error;
        const char* figures[3];
    } cases[] = {
        {597, 128, 62, 0, kRom, {"ROM: 100%", "RAM: 100%", "Secret: 100%"}},
        {596, 129, 62, 0, kRam, {"ROM: 100%", "RAM: 100%", "Secret: 100%"}},
        {596, 128, 63, 0, kSecret, {"ROM: 100%", "RAM: 100%", "Secret: 101%"}},
        {596, 128, 1100, 0, kSecret, {"ROM: 100%", "RAM: 100%", "Secret: 1774%"}},
        {1000, 300, 100, 0, kRom, {"ROM: 167%", "RAM: 234%", "Secret: 161%"}},
        {596, 300, 100, 0, kRam, {"ROM: 100%", "RAM: 234%", "Secret: 161%"}},
        {596, 304, 62, 2, kRam, {"ROM: 100%", "RAM: 239%", "Secret: 100%"}},
        {596, 258, 62, 3, kRam, {"ROM: 100%", "RAM: 203%", "Secret: 100%"}},
        {596, 255, 62, 3, kRam, {"ROM: 100%", "RAM: 201%", "Secret: 100%"}},
    };
    for (const auto& c : cases) {
        list.items.clear();
        LogSinks.listBox.NewLine();
        EXPECT_EQ(Store(Sized(c.code, c.ram, c.secrets, c.temps)), c.error);
        EXPECT_TRUE(Untouched()) << c.error;
        EXPECT_EQ(Report(), (std::vector<std::string>{"Occupied Space:", c.figures[0], c.figures[1], c.figures[2]}))
            << c.error;
    }
}

TEST_F(CompileEntry, AScriptOverALimitStillGetsItsOtherErrors) {
    // The limits are tested only when the script is stored, so whatever the
    // text or the link step finds first is reported as raised.
    std::string globals;
    for (int k = 0; k < 200; ++k) globals += "byte v" + std::to_string(k) + ";\n";
    std::string secrets;
    for (int k = 0; k < 70; ++k) secrets += "secret byte s" + std::to_string(k) + " = 1;\n";
    std::string longBody = "void main() {\n";
    for (int k = 0; k < 400; ++k) longBody += "v1 = v2;\n";
    longBody += "}\n";
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {globals + "byte v3;\nvoid main() { }\n", "script.zyn.c(201): 'v3' is duplicate"},
        {globals + "void f() { }\n", "'main' not found"},
        {secrets + "secret byte s5 = 2;\nvoid main() { }\n", "script.zyn.c(71): 's5' is duplicate"},
        // The 341st statement would end past code address 1023.
        {globals + longBody, "script.zyn.c(" + std::to_string(201 + 341) + "): code size exceeds maximum space"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Store(c.text), c.error);
        EXPECT_TRUE(Untouched()) << c.error;
        EXPECT_EQ(Report(), std::vector<std::string>{}) << c.error;
    }
}

TEST_F(CompileEntry, ReportFiguresDropTheRemainder) {
    ASSERT_EQ(Store(Sized(300, 13, 1)), "");
    EXPECT_EQ(Report(), (std::vector<std::string>{"Occupied Space:", "ROM: 50%", "RAM: 10%", "Secret: 1%"}));
    list.items.clear();
    LogSinks.listBox.NewLine();
    ASSERT_EQ(Store(Sized(9, 12, 0), false), "");
    EXPECT_EQ(Report(), std::vector<std::string>{});

    // Counts that the source bound keeps out of reach do not wrap either.
    TScript huge;
    huge.ramSize = 50000000;
    huge.PrintOccupiedSpace();
    EXPECT_EQ(Report(), (std::vector<std::string>{"Occupied Space:", "ROM: 0%", "RAM: 39062500%", "Secret: 0%"}));
}

TEST_F(CompileEntry, AreasArePaddedWithFF) {
    ASSERT_EQ(Store("secret byte k = 7;\nvoid main() { }\n", false), "");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(image[kSecretArea], 7);
    for (int k = 1; k < 62; ++k) EXPECT_EQ(image[static_cast<size_t>(kSecretArea + k)], 0xFF) << k;
    EXPECT_EQ(image[kScriptArea], 0x18);
    EXPECT_EQ(image[kScriptArea + 1], 0x02);
    EXPECT_EQ(image[kScriptArea + 2], 0x00);
    for (int k = 3; k < 596; ++k) EXPECT_EQ(image[static_cast<size_t>(kScriptArea + k)], 0xFF) << k;

    // A script without secrets: the whole secret area 0xFF and the count 0.
    ASSERT_EQ(Store("void main() { }\n", false), "");
    EXPECT_EQ(count, 0);
    for (int k = 0; k < 62; ++k) EXPECT_EQ(image[static_cast<size_t>(kSecretArea + k)], 0xFF) << k;
    EXPECT_EQ(image[0], 0xA5);
    EXPECT_EQ(image[1], 0xA5);
}

TEST_F(CompileEntry, AFailedCompilationLeavesTheImage) {
    EXPECT_EQ(Store("secret byte k = 7;\nvoid main() { x = 1; }\n"), "script.zyn.c(2): 'x' not found");
    EXPECT_EQ(Store("#include \"none.h\"\n"), "script.zyn.c(1): unable to open file 'none.h'");
    EXPECT_EQ(Store("void f();\nvoid main() { f(); }\n"), "function 'f' is declared but never defined");
    // Code beyond the 1024 bytes that code addresses reach ends the
    // compilation where it is written: line 2 + 341 holds the 1025th byte.
    EXPECT_EQ(Store(Sized(1100, 10, 0)), "script.zyn.c(343): code size exceeds maximum space");
    EXPECT_TRUE(Untouched());
    EXPECT_TRUE(Report().empty());
}

TEST(CompileScriptFile, StoresIntoTheConfigurationImage) {
    const TempDir dir;
    const std::string header =
        dir.Write("leds.zyn.h", "void led(byte on) system 3;\r\nsecret byte key[] = {9, 8};\r\n");
    const std::string main = dir.Write("main.zyn.c", "#include \"" + header + "\"\nvoid main() { led(1); }\n");

    CompileScript(main.c_str(), false);
    EXPECT_EQ(SecretCount, 2);
    EXPECT_EQ(ConfigImage[kSecretArea], 9);
    EXPECT_EQ(ConfigImage[kSecretArea + 1], 8);
    EXPECT_EQ(ConfigImage[kSecretArea + 2], 0xFF);
    const unsigned char code[] = {0x18, 0x02, 0xD0, 0x01, 0x90, 0x03, 0x00, 0xFF};
    for (size_t k = 0; k < sizeof code; ++k) EXPECT_EQ(ConfigImage[kScriptArea + k], code[k]) << k;

    // A missing file or a bad line changes nothing.
    const std::vector<unsigned char> before(ConfigImage, ConfigImage + kConfigSize);
    std::string error;
    try {
        CompileScript(dir.Path("missing.zyn.c").c_str(), true);
    } catch (const char* text) {
        error = text;
    }
    EXPECT_EQ(error, AsErrorText("unable to open file '" + dir.Path("missing.zyn.c") + "'"));
    dir.Write("main.zyn.c", "void main() { led(1); }\n");
    try {
        CompileScript(main.c_str(), true);
    } catch (const char* text) {
        error = text;
    }
    EXPECT_EQ(error, Positioned({{main, 1}}, "'led' not found"));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ConfigImage));
    EXPECT_EQ(SecretCount, 2);
}

}  // namespace
