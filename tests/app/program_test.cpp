// The program itself: started offscreen with a fresh config home, it stays
// up until it is ended and has written the three default settings.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSettings>
#include <QThread>
#include <filesystem>
#include <string>

#include "tests/support/TempDir.h"

#ifdef ZYN_APP_BINARY

TEST(ProgramTest, StaysUpAndWritesTheDefaultSettings) {
    TempDir home;
    const std::string config = home.Path("config");
    // Everything the child needs is made before the fork.
    std::string xdg = "XDG_CONFIG_HOME=" + config;
    std::string qpa = "QT_QPA_PLATFORM=offscreen";
    std::string homeVar = "HOME=" + home.Path("");
    // Qt's runtime folder, which it would make in /tmp and leave there.
    std::filesystem::create_directory(home.Path("runtime"));
    std::filesystem::permissions(home.Path("runtime"), std::filesystem::perms::owner_all);
    std::string runtime = "XDG_RUNTIME_DIR=" + home.Path("runtime");
    char* const envp[] = {xdg.data(), qpa.data(), homeVar.data(), runtime.data(), nullptr};
    char program[] = ZYN_APP_BINARY;
    char* const argv[] = {program, nullptr};
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execve(program, argv, envp);
        _exit(127);
    }
    const std::string file = config + "/ZYNConfig/ZYNConfig.conf";
    bool written = false;
    for (int i = 0; i < 200 && !written; ++i) {
        QThread::msleep(50);
        QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
        written = settings.contains("HIDBootSpeed");
    }
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the program ended by itself";
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
    ASSERT_TRUE(written);
    QSettings settings(QString::fromStdString(file), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Port").toString().toStdString(), "0");
    EXPECT_EQ(settings.value("LogToFile").toString().toStdString(), "0");
    EXPECT_EQ(settings.value("HIDBootSpeed").toString().toStdString(), "200");
}

#endif
