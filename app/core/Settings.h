// The program's three persistent settings, "Port", "LogToFile" and
// "HIDBootSpeed", kept as plain decimal numbers in the user's settings file
// ($XDG_CONFIG_HOME/ZYNConfig/ZYNConfig.conf, by default under ~/.config).
// A file that cannot be read or written leaves the defaults and the changes
// made in memory; nothing is reported.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class QSettings;

struct TSettingsKey {
    bool open = false;
    std::unique_ptr<QSettings> settings;
};

extern TSettingsKey SettingsKey;

class TRegistryValue {
public:
    TRegistryValue(const char* valueName, std::uint32_t defaultValue);

    // Loads the stored value; a missing one, or a text that is not a decimal
    // unsigned 32-bit number, becomes the default in memory and in the file.
    void Load();
    // Sets the value and writes it through when the settings file is open.
    void Store(std::uint32_t v);

    const char* name;
    std::uint32_t defaultValue;
    std::uint32_t value;
};

extern TRegistryValue Port;
extern TRegistryValue LogToFile;
extern TRegistryValue HIDBootSpeed;

// The settings file: $XDG_CONFIG_HOME/ZYNConfig/ZYNConfig.conf, else under ~/.config.
std::string SettingsFilePath();
// The folder "copies" beside the settings file, where a file saved in place
// keeps its former content meanwhile; empty when there is no settings folder
// or its path is not absolute (a relative HOME).
std::string CopiesFolderPath();
// Opens the settings file (made when missing) and loads the three values in order.
void InitRegistrySettings();
// Closes the settings file; later Store calls change only the values in memory.
void CloseRegistrySettings();
// The text of a stored value as a number, or false when it is not one.
bool ParseSettingNumber(const std::string& text, std::uint32_t& number);
