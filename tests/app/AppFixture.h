// The application test bench: one offscreen QApplication, a settings file
// in a temporary config home, scripted prompts, the shared globals reset,
// and helpers to find the controls of a template by their control id.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QVariant>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "app/core/Prompts.h"
#include "app/core/Settings.h"
#include "objlib/ConfigImage.h"
#include "objlib/LogChannel.h"
#include "objlib/LogSinks.h"
#include "reader/TProg.h"
#include "tests/app/ScriptedPrompts.h"
#include "tests/support/TempDir.h"

// The one QApplication of the test program, on the offscreen platform. It
// is made on first use and deleted by the test environment before exit.
inline QApplication*& TestAppInstance() {
    static QApplication* app = nullptr;
    return app;
}

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    if (!TestAppInstance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Without a runtime folder Qt makes one in the temporary folder and
        // leaves it there.
        if (!std::getenv("XDG_RUNTIME_DIR")) {
            static const TempDir runtime("runtime");
            std::filesystem::permissions(runtime.Path(""), std::filesystem::perms::owner_all);
            ::setenv("XDG_RUNTIME_DIR", runtime.Path("").c_str(), 1);
        }
        TestAppInstance() = new QApplication(argc, argv);
    }
    return *TestAppInstance();
}

// The control with control id id below root (root itself included), or null.
template <typename W = QWidget>
W* Control(QWidget* root, int id) {
    if (root->property("ctrlId").toInt() == id) return qobject_cast<W*>(root);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (w->property("ctrlId").isValid() && w->property("ctrlId").toInt() == id) {
            if (auto* typed = qobject_cast<W*>(w)) return typed;
        }
    }
    return nullptr;
}

inline void ResetReaderGlobals() {
    delete CurrentProg;
    CurrentProg = nullptr;
    std::memset(ConfigImage, 0, sizeof ConfigImage);
    SecretCount = 0;
}

class AppFixture : public ::testing::Test {
protected:
    AppFixture() {
        TestApp();
        ::setenv("XDG_CONFIG_HOME", home.Path("config").c_str(), 1);
        InitRegistrySettings();
        previousPrompts_ = SetPrompts(&prompts);
        ResetReaderGlobals();
    }
    ~AppFixture() override {
        ResetReaderGlobals();
        SetPrompts(previousPrompts_);
        CloseRegistrySettings();
        ProtocolLog.sinks = nullptr;
        LogSinks.file.on = false;
        LogSinks.listBox.on = false;
        LogSinks.listBox.listBox = nullptr;
        ::unsetenv("XDG_CONFIG_HOME");
    }

    // The lines of a protocol list widget, joined by "\n".
    static std::string ListText(QListWidget* list) {
        std::string text;
        for (int i = 0; i < list->count(); ++i) {
            if (i) text += '\n';
            text += list->item(i)->text().toStdString();
        }
        return text;
    }

    TempDir home;
    ScriptedPrompts prompts;

private:
    Prompts* previousPrompts_ = nullptr;
};
