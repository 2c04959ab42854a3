/*
 * Exercises the termios serial port against a pseudo-terminal pair: each fixture test gets a fresh
 * pair in SetUp, opens the slave path through TermiosSerialPort, and writes or reads the master
 * side directly with write, poll and read. The fixture tests check line settings, refusals and the
 * errno they leave, exclusive opening, timed reads, purging, behaviour after hang-up, and a
 * 100000-byte write that is read back concurrently. Separate tests cover how COM numbers map to
 * device paths under environment variables, and how a scoped provider takes precedence in
 * CreateSerialPort.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/PortNames.h"
#include "platform/PseudoTerminal.h"
#include "platform/SerialPort.h"
#include "platform/TermiosSerialPort.h"
#include "tests/support/TempDir.h"

namespace {

using platform::PseudoTerminal;
using platform::SerialSettings;
using platform::TermiosSerialPort;

// SetUp asserts that Create succeeded, so no test body runs without a working pseudo-terminal
// pair.
class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.Create()); }

    // A short write fails the assertion and is not retried, so this helper suits only the few-byte
    // payloads these tests send.
    void MasterWrite(const std::vector<unsigned char>& bytes) {
        ASSERT_EQ(::write(pty.MasterFd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Reads from the master side until count bytes came or a second passed.
    std::vector<unsigned char> MasterRead(size_t count) {
        std::vector<unsigned char> got;
        // The caller gets whatever arrived before the deadline, so a shortfall shows up as a
        // failed comparison rather than a hang.
        const auto until = platform::SystemClock().NowMs() + 1000;
        while (got.size() < count && platform::SystemClock().NowMs() < until) {
            pollfd p{pty.MasterFd(), POLLIN, 0};
            // The 50 ms poll makes the loop recheck the deadline; on a timeout or an error it
            // simply tries again until the time is up.
            if (::poll(&p, 1, 50) <= 0) continue;
            // Each wake-up takes at most 4096 bytes, so a large transfer arrives over many
            // iterations.
            unsigned char buffer[4096];
            const ssize_t n = ::read(pty.MasterFd(), buffer, sizeof buffer);
            if (n > 0) got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    PseudoTerminal pty;
};

// The second Open on the same object, with no Close in between, must replace 9600 baud and two
// stop bits with 115200 and one, as read back from the pseudo-terminal itself.
TEST_F(SerialPortTest, OpensWithTheRequestedLineSettings) {
    TermiosSerialPort port;
    SerialSettings settings;
    settings.baud = 9600;
    settings.stopBits = 2;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), settings)) << port.LastError();
    int baud = 0, stopBits = 0;
    ASSERT_TRUE(pty.LineSettings(baud, stopBits));
    EXPECT_EQ(baud, 9600);
    EXPECT_EQ(stopBits, 2);

    settings.baud = 115200;
    settings.stopBits = 1;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), settings));  // reopening closes first
    ASSERT_TRUE(pty.LineSettings(baud, stopBits));
    EXPECT_EQ(baud, 115200);
    EXPECT_EQ(stopBits, 1);
    EXPECT_EQ(port.TakeLineErrors(), 0u);  // a pseudo-terminal keeps no counters
}

TEST_F(SerialPortTest, RefusesWhatItCannotServe) {
    TermiosSerialPort port;
    // A missing path must fail with ENOENT left in LastError and the port still closed.
    EXPECT_FALSE(port.Open("/nonexistent/ttyS99", SerialSettings{}));
    EXPECT_EQ(port.LastError(), ENOENT);
    EXPECT_FALSE(port.IsOpen());

    const TempDir dir;
    // A regular file made in a temporary directory cannot be opened as a port.
    EXPECT_FALSE(port.Open(dir.Write("not-a-tty", "x").c_str(), SerialSettings{}));
    EXPECT_FALSE(port.IsOpen());

    // A rate of 12345 must make Open fail even on a working pseudo-terminal; the port is then
    // closed, so Read returns 0 even with a null buffer and Write returns -1.
    SerialSettings odd;
    odd.baud = 12345;
    EXPECT_FALSE(port.Open(pty.SlavePath().c_str(), odd));
    EXPECT_EQ(port.Read(nullptr, 1, 0), 0);
    const unsigned char byte = 1;
    EXPECT_EQ(port.Write(&byte, 1), -1);

    if (::geteuid() != 0) {  // root opens whatever the mode
        // With mode 0 on the slave node, a non-root Open must fail with EACCES.
        ASSERT_EQ(::chmod(pty.SlavePath().c_str(), 0), 0);
        EXPECT_FALSE(port.Open(pty.SlavePath().c_str(), SerialSettings{}));
        EXPECT_EQ(port.LastError(), EACCES);
    }
}

// While one object holds the slave open, a second object's Open on the same path fails; after
// Close it succeeds.
TEST_F(SerialPortTest, OpenIsExclusiveUntilClose) {
    TermiosSerialPort first, second;
    ASSERT_TRUE(first.Open(pty.SlavePath().c_str(), SerialSettings{}));
    EXPECT_FALSE(second.Open(pty.SlavePath().c_str(), SerialSettings{}));
    first.Close();
    EXPECT_TRUE(second.Open(pty.SlavePath().c_str(), SerialSettings{}));
}

TEST_F(SerialPortTest, ReadsWhatArrivedAndTimesOutWithoutData) {
    TermiosSerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), SerialSettings{}));
    unsigned char buffer[16] = {};
    // With nothing sent, a 10 ms read returns 0 and leaves LastError at 0, which tells a timeout
    // apart from a failure.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 10), 0);
    EXPECT_EQ(port.LastError(), 0);

    MasterWrite({0x0F, 0x0D, 0x0A, 0x11, 0x13});  // no translation, no flow control
    const auto until = platform::SystemClock().NowMs() + 1000;
    while (port.Available() < 5 && platform::SystemClock().NowMs() < until) platform::SystemClock().SleepMs(1);
    EXPECT_EQ(port.Available(), 5);
    // A read of 2 takes only the first two bytes; the next read, with room for 16, returns the
    // remaining 3 instead of waiting to fill the buffer.
    ASSERT_EQ(port.Read(buffer, 2, 1000), 2);
    EXPECT_EQ(buffer[0], 0x0F);
    EXPECT_EQ(buffer[1], 0x0D);
    ASSERT_EQ(port.Read(buffer, sizeof buffer, 1000), 3);
    EXPECT_EQ(buffer[0], 0x0A);
    EXPECT_EQ(buffer[2], 0x13);
}

TEST_F(SerialPortTest, PurgeDropsTheReceiveQueue) {
    TermiosSerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), SerialSettings{}));
    MasterWrite({1, 2, 3});
    const auto until = platform::SystemClock().NowMs() + 1000;
    while (port.Available() < 3 && platform::SystemClock().NowMs() < until) platform::SystemClock().SleepMs(1);
    // Purging with the first flag set must empty the three queued bytes, so both Available and a
    // zero-timeout read report nothing.
    port.Purge(true, false);
    EXPECT_EQ(port.Available(), 0);
    unsigned char byte;
    EXPECT_EQ(port.Read(&byte, 1, 0), 0);
}

TEST_F(SerialPortTest, HangUpEndsEveryReadAtOnce) {
    TermiosSerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), SerialSettings{}));
    // Closing the master hangs up the slave that the port holds open.
    pty.Close();
    const auto before = platform::SystemClock().NowMs();
    unsigned char byte;
    // Each 3 s read must return 0 at once after the hang-up, so all five together stay under 2 s.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(port.Read(&byte, 1, 3000), 0);
    EXPECT_LT(platform::SystemClock().NowMs() - before, 2000u);  // not five waits of 3 s
    EXPECT_NE(port.LastError(), 0);
    EXPECT_EQ(port.Write(&byte, 1), -1);
}

TEST_F(SerialPortTest, WriteLoopsOverPartialWrites) {
    TermiosSerialPort port;
    ASSERT_TRUE(port.Open(pty.SlavePath().c_str(), SerialSettings{}));
    std::vector<unsigned char> data(100000);
    // i * 7 truncated to a byte repeats every 256 bytes with distinct neighbours, e.g. 0, 7, 14,
    // 21, so reordered or dropped chunks fail the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> got;
    // Draining the master on another thread keeps the pseudo-terminal buffer emptying; Write must
    // still return the full count, so it carries on after any partial write.
    std::thread reader([&] { got = MasterRead(data.size()); });
    EXPECT_EQ(port.Write(data.data(), static_cast<int>(data.size())), static_cast<int>(data.size()));
    reader.join();
    EXPECT_EQ(got, data);
}

TEST(PortNamesTest, MapsComNumbersToDeviceNodes) {
    const TempDir folder;
    const std::filesystem::path dir = folder.Path("ports");
    std::filesystem::create_directories(dir);
    ::setenv("ZYN_PORT_DIR", (dir.string() + "/").c_str(), 1);
    EXPECT_EQ(platform::PortOverrideDir(), dir.string());

    // COM 1-32 map to /dev/ttyS0-31, 33-96 to /dev/ttyUSB0-63, 97-160 to /dev/ttyACM0-63, and
    // 161-256 to comN in the override directory; 0, 257 and negative numbers give an empty path.
    // For example, COM 40 gives /dev/ttyUSB7, since 40 - 33 = 7.
    const struct {
        int n;
        std::string path;
    } cases[] = {
        {1, "/dev/ttyS0"},     {32, "/dev/ttyS31"},   {33, "/dev/ttyUSB0"}, {96, "/dev/ttyUSB63"},
        {97, "/dev/ttyACM0"},  {160, "/dev/ttyACM63"}, {161, dir.string() + "/com161"},
        {256, dir.string() + "/com256"}, {0, ""}, {257, ""}, {-3, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SerialDevicePath(c.n), c.path) << c.n;

    // A link takes precedence, whatever it points at.
    std::filesystem::create_symlink("/dev/null", dir / "com5");
    std::filesystem::create_symlink("/nowhere", dir / "com200");
    // A regular file named com6 is not a link, so COM 6 keeps its /dev/ttyS5 mapping.
    std::ofstream(dir / "com6") << "not a link";
    EXPECT_EQ(platform::SerialDevicePath(5), dir.string() + "/com5");
    EXPECT_EQ(platform::SerialDevicePath(200), dir.string() + "/com200");
    EXPECT_EQ(platform::SerialDevicePath(6), "/dev/ttyS5");

    ::unsetenv("ZYN_PORT_DIR");
    // With ZYN_PORT_DIR unset, the override directory is ZYNConfig/ports under XDG_CONFIG_HOME, or
    // under HOME/.config when that variable is absent; its prior value is saved for restoring at
    // the end.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(platform::PortOverrideDir(), "/cfg/ZYNConfig/ports");
    ::unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // The HOME case is checked only when HOME is set and nonempty.
    if (home && *home) {
        EXPECT_EQ(platform::PortOverrideDir(), std::string(home) + "/.config/ZYNConfig/ports");
    }
    // An XDG_CONFIG_HOME that was unset at the start stays unset, because it was removed above.
    if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
}

// A provider installed by ScopedSerialPortProvider is asked first; its null for other paths lets
// CreateSerialPort fall back, and once the scope ends, "sim" no longer yields the marked type.
TEST(SerialPortProviderTest, ProviderPortsComeFirst) {
    // An empty subclass, told apart from a plain port only by dynamic_cast.
    struct Marked : TermiosSerialPort {};
    struct Provider : platform::SerialPortProvider {
        std::unique_ptr<platform::SerialPort> Create(const char* path) override {
            if (std::string(path) == "sim") return std::make_unique<Marked>();
            return nullptr;
        }
    } provider;
    {
        platform::ScopedSerialPortProvider scope(provider);
        EXPECT_NE(dynamic_cast<Marked*>(platform::CreateSerialPort("sim").get()), nullptr);
        EXPECT_EQ(dynamic_cast<Marked*>(platform::CreateSerialPort("/dev/ttyS0").get()), nullptr);
    }
    EXPECT_EQ(dynamic_cast<Marked*>(platform::CreateSerialPort("sim").get()), nullptr);
}

}  // namespace
