// Bytes both ways through the pseudo-terminal, and the line going away.
#include "fake_system.h"
#include "frame_table.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>

namespace {

class LinuxIo : public testing::Test {
  protected:
    void SetUp() override {
        system_.add(UsbSerial{}, pty_.slave());
        ASSERT_EQ(FT_Open(0, &handle_), FT_OK);
        ASSERT_EQ(FT_SetBaudRate(handle_, 9600), FT_OK);
        ASSERT_EQ(FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE),
                  FT_OK);
        ASSERT_EQ(FT_SetTimeouts(handle_, 100, 100), FT_OK);
    }
    void TearDown() override { EXPECT_EQ(FT_Close(handle_), FT_OK); }

    FT_STATUS read(Bytes& into, std::uint32_t count) {
        into.assign(count, 0);
        std::uint32_t got = 0;
        const FT_STATUS status = FT_Read(handle_, into.data(), count, &got);
        into.resize(got);
        return status;
    }

    FakeSystem system_;
    Pty pty_;
    FT_HANDLE handle_ = nullptr;
};

// Every byte value, the tty's special characters among them (CR, LF,
// XON, XOFF, ^C, ^D, DEL), must pass untouched.
Bytes every_byte() {
    Bytes all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<std::uint8_t>(b));
    }
    return all;
}

TEST_F(LinuxIo, WriteSendsTheWholeFrame) {
    Bytes frame = at_command_ni;
    std::uint32_t written = 0;
    ASSERT_EQ(FT_Write(handle_, frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
              FT_OK);
    EXPECT_EQ(written, frame.size());
    EXPECT_TRUE(same_bytes(at_command_ni, pty_.read(frame.size())));
}

TEST_F(LinuxIo, EveryByteValueGoesOutUnchanged) {
    Bytes all = every_byte();
    std::uint32_t written = 0;
    ASSERT_EQ(FT_Write(handle_, all.data(), static_cast<std::uint32_t>(all.size()), &written),
              FT_OK);
    EXPECT_EQ(written, all.size());
    EXPECT_TRUE(same_bytes(every_byte(), pty_.read(all.size())));
}

TEST_F(LinuxIo, EveryByteValueComesInUnchangedAndIsCountedFirst) {
    pty_.write(every_byte());
    ASSERT_EQ(wait_until_waiting(handle_, 256), 256u);
    Bytes got;
    ASSERT_EQ(read(got, 256), FT_OK);
    EXPECT_TRUE(same_bytes(every_byte(), got));
    std::uint32_t rx = 1;
    std::uint32_t tx = 1;
    std::uint32_t events = 1;
    ASSERT_EQ(FT_GetStatus(handle_, &rx, &tx, &events), FT_OK);
    EXPECT_EQ(rx, 0u);
    EXPECT_EQ(tx, 0u);
    EXPECT_EQ(events, 0u);
}

TEST_F(LinuxIo, ReadOfTheWaitingCountLeavesTheRestQueued) {
    const Bytes two_frames = joined({modem_status_started, modem_status_reset});
    pty_.write(two_frames);
    ASSERT_EQ(wait_until_waiting(handle_, 12), 12u);
    Bytes first;
    ASSERT_EQ(read(first, 6), FT_OK);
    EXPECT_TRUE(same_bytes(Bytes(two_frames.begin(), two_frames.begin() + 6), first));
    EXPECT_EQ(wait_until_waiting(handle_, 6), 6u);
    Bytes second;
    ASSERT_EQ(read(second, 6), FT_OK);
    EXPECT_TRUE(same_bytes(Bytes(two_frames.begin() + 6, two_frames.end()), second));
}

TEST_F(LinuxIo, ReadWithNothingWaitingReturnsNothingWhenTheTimeOutEnds) {
    Bytes got;
    EXPECT_EQ(read(got, 10), FT_OK);
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(FT_SetTimeouts(handle_, 0, 0), FT_OK);
    EXPECT_EQ(read(got, 10), FT_OK);
    EXPECT_TRUE(got.empty());
}

TEST_F(LinuxIo, ReadWaitsWithinItsTimeOutForTheRest) {
    ASSERT_EQ(FT_SetTimeouts(handle_, 5000, 100), FT_OK);
    pty_.write({0x7E, 0x00, 0x02});
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty_.write({0x8A, 0x02, 0x73});
    });
    Bytes got;
    const FT_STATUS status = read(got, 6);
    later.join();
    EXPECT_EQ(status, FT_OK);
    EXPECT_TRUE(same_bytes(hex_bytes("7E 00 02 8A 02 73"), got));
}

TEST_F(LinuxIo, OtherEndClosingIsAnIoErrorSaidOnceAndTheHandleStaysUsable) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pty_.close_master();
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
    std::uint32_t events = 0;
    // As the receive loop polls: again and again.
    for (int poll = 0; poll < 50; ++poll) {
        EXPECT_EQ(FT_GetStatus(handle_, &rx, &tx, &events), FT_IO_ERROR);
    }
    Bytes got;
    EXPECT_EQ(read(got, 4), FT_IO_ERROR);
    EXPECT_TRUE(got.empty());
    Bytes frame = at_command_ni;
    std::uint32_t written = 99;
    errno = 0;
    EXPECT_EQ(FT_Write(handle_, frame.data(), static_cast<std::uint32_t>(frame.size()), &written),
              FT_IO_ERROR);
    // The terminal prints the system's code after a failed write.
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(written, 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(err, "xbee-console: the adapter on " + system_.dev() +
                       "/ttyUSB0 is gone (unplugged?); quit, plug it in again and restart "
                       "xbee-console\n");
}

TEST_F(LinuxIo, CallsOnAClosedHandleAreRefused) {
    FT_HANDLE gone = handle_;
    ASSERT_EQ(FT_Close(gone), FT_OK);
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
    std::uint32_t events = 0;
    Bytes frame = at_command_ni;
    std::uint32_t count = 0;
    EXPECT_EQ(FT_GetStatus(gone, &rx, &tx, &events), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Read(gone, frame.data(), 1, &count), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Write(gone, frame.data(), 1, &count), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_SetBaudRate(gone, 9600), FT_INVALID_HANDLE);
    EXPECT_EQ(FT_Close(gone), FT_INVALID_HANDLE);
    // TearDown closes a handle of its own.
    ASSERT_EQ(FT_Open(0, &handle_), FT_OK);
}

} // namespace
