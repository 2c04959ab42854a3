/*
 * Keeps three numeric settings in global TRegistryValue objects backed by one QSettings INI file
 * held in SettingsKey. InitRegistrySettings opens the file and loads each value. While the file is
 * open, Store writes through and syncs; after CloseRegistrySettings it changes only memory. Values
 * are written as decimal text and parsed strictly when loaded.
 */
#include "app/core/Settings.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <filesystem>

TSettingsKey SettingsKey;

TRegistryValue Port("Port", 0);
TRegistryValue LogToFile("LogToFile", 0);
TRegistryValue HIDBootSpeed("HIDBootSpeed", 200);

TRegistryValue::TRegistryValue(const char* valueName, std::uint32_t defaultVal)
    : name(valueName), defaultValue(defaultVal), value(defaultVal) {}

bool ParseSettingNumber(const std::string& text, std::uint32_t& number) {
    // Ten digits is the most a 32-bit value needs, so the 64-bit sum cannot overflow; 9999999999
    // fits but is then rejected by the range check.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    if (n > 0xFFFFFFFFu) return false;
    number = static_cast<std::uint32_t>(n);
    return true;
}

void TRegistryValue::Load() {
    if (SettingsKey.open) {
        const QVariant stored = SettingsKey.settings->value(QString::fromLatin1(name));
        std::uint32_t number = 0;
        if (stored.isValid() && ParseSettingNumber(stored.toString().toStdString(), number)) {
            value = number;
            return;
        }
    }
    // The default is written back, so a missing or malformed entry is replaced in the file as
    // well.
    Store(defaultValue);
}

void TRegistryValue::Store(std::uint32_t v) {
    value = v;
    if (!SettingsKey.open) return;
    SettingsKey.settings->setValue(QString::fromLatin1(name), QString::number(v));
    SettingsKey.settings->sync();
}

std::string SettingsFilePath() {
    std::filesystem::path base;
    // Only an absolute XDG_CONFIG_HOME is used; an empty or relative one falls through to HOME.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        return std::string();
    }
    return (base / "ZYNConfig" / "ZYNConfig.conf").string();
}

std::string CopiesFolderPath() {
    const std::filesystem::path settings = SettingsFilePath();
    // A relative HOME gives a relative settings path, and then no copies folder.
    return settings.is_absolute() ? (settings.parent_path() / "copies").string() : std::string();
}

void InitRegistrySettings() {
    // Closing first makes a repeated call start from scratch instead of keeping the previous file
    // open.
    CloseRegistrySettings();
    const std::string path = SettingsFilePath();
    if (!path.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        auto settings = std::make_unique<QSettings>(QString::fromStdString(path), QSettings::IniFormat);
        // A file that is there but cannot be read is left alone.
        const bool readable = settings->status() == QSettings::NoError &&
                              !std::filesystem::is_directory(path, ec);
        if (readable) {
            SettingsKey.settings = std::move(settings);
            SettingsKey.open = true;
        }
    }
    // Each value is reset and loaded in turn; with the file closed, Load stores the default in
    // memory.
    for (TRegistryValue* v : {&Port, &LogToFile, &HIDBootSpeed}) {
        v->value = v->defaultValue;
        v->Load();
    }
}

void CloseRegistrySettings() {
    SettingsKey.open = false;
    SettingsKey.settings.reset();
}
