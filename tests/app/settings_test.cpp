// The three settings in the user's settings file: defaults, values that are
// not plain unsigned numbers, and a file that cannot be used.
#include <gtest/gtest.h>

#include <QSettings>
#include <filesystem>
#include <fstream>

#include "app/core/Settings.h"
#include "tests/app/AppFixture.h"

namespace {

class SettingsTest : public AppFixture {
protected:
    // The settings are closed first so the file can be replaced beneath them. Its folder is
    // created if missing.
    void WriteFile(const std::string& text) {
        CloseRegistrySettings();
        std::filesystem::create_directories(std::filesystem::path(SettingsFilePath()).parent_path());
        std::ofstream(SettingsFilePath()) << text;
    }
    // Reads the file itself rather than the loaded values, to show what was written.
    static std::string Stored(const char* name) {
        QSettings file(QString::fromStdString(SettingsFilePath()), QSettings::IniFormat);
        return file.value(name).toString().toStdString();
    }
};

TEST_F(SettingsTest, MissingFileGetsTheDefaultsWritten) {
    // The file lies under the fixture's config home and is created with the defaults 0, 0 and 200.
    EXPECT_EQ(SettingsFilePath(), home.Path("config") + "/ZYNConfig/ZYNConfig.conf");
    EXPECT_EQ(Port.value, 0u);
    EXPECT_EQ(LogToFile.value, 0u);
    EXPECT_EQ(HIDBootSpeed.value, 200u);
    EXPECT_EQ(Stored("Port"), "0");
    EXPECT_EQ(Stored("LogToFile"), "0");
    EXPECT_EQ(Stored("HIDBootSpeed"), "200");
}

TEST_F(SettingsTest, OnlyPlainUnsignedNumbersAreTaken) {
    const struct {
        const char* text;
        std::uint32_t loaded;
    } cases[] = {
        {"7", 7},     {"4294967295", 4294967295u}, {"50000", 50000},
        {"abc", 200}, {"-1", 200},                 {"4294967296", 200},
        {"1.5", 200}, {"", 200},                   {"0x10", 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(std::string("[General]\nHIDBootSpeed=") + c.text + "\n");
        InitRegistrySettings();
        EXPECT_EQ(HIDBootSpeed.value, c.loaded);
        EXPECT_EQ(Stored("HIDBootSpeed"), std::to_string(c.loaded));
        // Port is absent from the file and keeps its default.
        EXPECT_EQ(Port.value, 0u);
    }
}

TEST_F(SettingsTest, StoreWritesThroughAtOnce) {
    Port.Store(17);
    EXPECT_EQ(Stored("Port"), "17");
    // Reloading reads back the value that Store wrote.
    InitRegistrySettings();
    EXPECT_EQ(Port.value, 17u);
}

TEST_F(SettingsTest, UnusableFileLeavesDefaultsAndChangesInMemory) {
    // A folder where the file should be: neither readable nor writable, even for root.
    CloseRegistrySettings();
    std::filesystem::remove(SettingsFilePath());
    // A directory now stands at the file's path.
    std::filesystem::create_directories(SettingsFilePath());
    InitRegistrySettings();
    EXPECT_FALSE(SettingsKey.open);
    EXPECT_EQ(HIDBootSpeed.value, 200u);
    // With no file open, Store still changes the value in memory and leaves the directory as it
    // is.
    HIDBootSpeed.Store(600);
    EXPECT_EQ(HIDBootSpeed.value, 600u);
    EXPECT_TRUE(std::filesystem::is_directory(SettingsFilePath()));
}

}  // namespace
