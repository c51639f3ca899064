// The line settings as the other end of the pseudo-terminal sees them.
#include "fake_system.h"
#include "frame_table.h"
#include "linux_adapter.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// An opened adapter on a pseudo-terminal; stderr is captured throughout.
class LinuxLine : public testing::Test {
  protected:
    void SetUp() override {
        system_.add(UsbSerial{}, pty_.slave());
        testing::internal::CaptureStderr();
        ASSERT_EQ(FT_OK, FT_Open(0, &handle_));
    }
    void TearDown() override {
        FT_Close(handle_);
        const std::string rest = testing::internal::GetCapturedStderr();
        EXPECT_EQ(expected_err_, rest);
    }

    // Master and slave share one termios: what the master reads is what
    // the back end left on its tty.
    termios seen() const {
        termios t{};
        EXPECT_EQ(0, tcgetattr(pty_.master(), &t));
        return t;
    }

    FakeSystem system_;
    Pty pty_;
    FT_HANDLE handle_ = nullptr;
    std::string expected_err_;
};

TEST_F(LinuxLine, TheTerminalsSetUpGivesRaw9600EightNoneOne) {
    ASSERT_EQ(FT_OK, FT_SetBaudRate(handle_, 9600));
    ASSERT_EQ(FT_OK, FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE));
    ASSERT_EQ(FT_OK, FT_SetTimeouts(handle_, 100, 100));
    const termios t = seen();
    EXPECT_EQ(static_cast<speed_t>(B9600), cfgetospeed(&t));
    EXPECT_EQ(static_cast<speed_t>(B9600), cfgetispeed(&t));
    EXPECT_EQ(static_cast<tcflag_t>(CS8), t.c_cflag & CSIZE);
    EXPECT_EQ(0u, t.c_cflag & (CSTOPB | PARENB | CRTSCTS | HUPCL));
    EXPECT_EQ(static_cast<tcflag_t>(CLOCAL | CREAD), t.c_cflag & (CLOCAL | CREAD));
    EXPECT_EQ(0u, t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN));
    EXPECT_EQ(0u, t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK));
    EXPECT_EQ(0u, t.c_oflag & OPOST);
    EXPECT_EQ(0, t.c_cc[VMIN]);
    EXPECT_EQ(0, t.c_cc[VTIME]);
}

struct Rate {
    std::uint32_t baud;
    speed_t code;
};

TEST_F(LinuxLine, EveryStandardRateReachesTheLine) {
    const Rate rates[] = {{300, B300},       {1200, B1200},     {9600, B9600},
                          {19200, B19200},   {57600, B57600},   {115200, B115200},
                          {230400, B230400}, {921600, B921600}, {3000000, B3000000}};
    for (const Rate& rate : rates) {
        ASSERT_EQ(FT_OK, FT_SetBaudRate(handle_, rate.baud)) << rate.baud;
        const termios t = seen();
        EXPECT_EQ(rate.code, cfgetospeed(&t)) << rate.baud;
    }
}

TEST_F(LinuxLine, AnotherRateIsInvalidAndLeavesTheLineAlone) {
    ASSERT_EQ(FT_OK, FT_SetBaudRate(handle_, 19200));
    for (const std::uint32_t baud : {0u, 9601u, 31250u, 250000u}) {
        EXPECT_EQ(FT_INVALID_BAUD_RATE, FT_SetBaudRate(handle_, baud)) << baud;
    }
    const termios t = seen();
    EXPECT_EQ(static_cast<speed_t>(B19200), cfgetospeed(&t));
}

TEST_F(LinuxLine, TwoStopBitsReachTheLineAndOneStopBitTakesThemBack) {
    ASSERT_EQ(FT_OK, FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_2, FT_PARITY_NONE));
    EXPECT_NE(0u, seen().c_cflag & CSTOPB);
    ASSERT_EQ(FT_OK, FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE));
    EXPECT_EQ(0u, seen().c_cflag & CSTOPB);
}

TEST_F(LinuxLine, CharacteristicsD2xxDoesNotKnowAreInvalid) {
    struct Bad {
        std::uint8_t bits, stop, parity;
    };
    for (const Bad bad : {Bad{6, 0, 0}, Bad{9, 0, 0}, Bad{8, 1, 0}, Bad{8, 3, 0}, Bad{8, 0, 5}}) {
        EXPECT_EQ(FT_INVALID_PARAMETER,
                  FT_SetDataCharacteristics(handle_, bad.bits, bad.stop, bad.parity))
            << int(bad.bits) << ' ' << int(bad.stop) << ' ' << int(bad.parity);
    }
}

// A pseudo-terminal keeps eight bits and no parity whatever it is told: the
// read-back catches a driver that drops a setting.
TEST_F(LinuxLine, SettingTheTtyDoesNotHoldIsAnIoErrorSaidOnce) {
    EXPECT_EQ(FT_IO_ERROR,
              FT_SetDataCharacteristics(handle_, FT_BITS_7, FT_STOP_BITS_1, FT_PARITY_NONE));
    EXPECT_EQ(FT_IO_ERROR,
              FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_EVEN));
    expected_err_ = "xbee-console: " + system_.dev() +
                    "/ttyUSB0 did not take the line settings 9600 baud 7N1\n";
    // What it holds still works.
    EXPECT_EQ(FT_OK, FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE));
}

struct Characteristics {
    std::uint8_t bits, stop, parity;
    tcflag_t cflag; // CSIZE, CSTOPB and the parity bits
};

void PrintTo(const Characteristics& c, std::ostream* os) {
    *os << int(c.bits) << " bits, stop code " << int(c.stop) << ", parity code " << int(c.parity);
}

class LineTermios : public testing::TestWithParam<Characteristics> {};

TEST_P(LineTermios, MapsD2xxCharacteristicsToCflag) {
    const Characteristics& c = GetParam();
    termios t{};
    d2xx_linux::Line line;
    line.word_length = c.bits;
    line.stop_bits = c.stop;
    line.parity = c.parity;
    ASSERT_EQ(FT_OK, d2xx_linux::line_termios(line, t));
    EXPECT_EQ(c.cflag, t.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR));
    EXPECT_EQ(static_cast<tcflag_t>(CLOCAL | CREAD), t.c_cflag & (CLOCAL | CREAD));
}

INSTANTIATE_TEST_SUITE_P(Codes, LineTermios,
                         testing::Values(Characteristics{8, 0, 0, CS8},
                                         Characteristics{7, 0, 0, CS7},
                                         Characteristics{8, 2, 0, CS8 | CSTOPB},
                                         Characteristics{8, 0, 1, CS8 | PARENB | PARODD},
                                         Characteristics{7, 2, 2, CS7 | CSTOPB | PARENB},
                                         Characteristics{8, 0, 3, CS8 | PARENB | PARODD | CMSPAR},
                                         Characteristics{8, 0, 4, CS8 | PARENB | CMSPAR}));

TEST(LinuxLineOpen, OpeningDropsWhatWaitedBefore) {
    FakeSystem system;
    Pty pty;
    system.add(UsbSerial{}, pty.slave());
    // Held open so that what the master writes waits in the slave's queue.
    const int early = open(pty.slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(early, 0);
    termios raw{};
    tcgetattr(early, &raw);
    cfmakeraw(&raw);
    tcsetattr(early, TCSANOW, &raw);
    pty.write(modem_status_reset);
    int waiting = 0;
    for (int i = 0; i < 1000 && waiting < 6; ++i) {
        ioctl(early, FIONREAD, &waiting);
        usleep(1000);
    }
    ASSERT_EQ(6, waiting);

    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    std::uint32_t rx = 99;
    std::uint32_t tx = 99;
    std::uint32_t events = 99;
    ASSERT_EQ(FT_OK, FT_GetStatus(handle, &rx, &tx, &events));
    EXPECT_EQ(0u, rx);
    FT_Close(handle);
    close(early);
}

} // namespace
