// Bytes both ways through the pseudo-terminal, and the line going away.
#include "fake_system.h"
#include "frame_table.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

namespace {

class LinuxIo : public testing::Test {
  protected:
    void SetUp() override {
        system_.add(UsbSerial{}, pty_.slave());
        ASSERT_EQ(FT_OK, FT_Open(0, &handle_));
        ASSERT_EQ(FT_OK, FT_SetBaudRate(handle_, 9600));
        ASSERT_EQ(FT_OK,
                  FT_SetDataCharacteristics(handle_, FT_BITS_8, FT_STOP_BITS_1, FT_PARITY_NONE));
        ASSERT_EQ(FT_OK, FT_SetTimeouts(handle_, 100, 100));
    }
    void TearDown() override { EXPECT_EQ(FT_OK, FT_Close(handle_)); }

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
    ASSERT_EQ(FT_OK,
              FT_Write(handle_, frame.data(), static_cast<std::uint32_t>(frame.size()), &written));
    EXPECT_EQ(frame.size(), written);
    EXPECT_TRUE(same_bytes(at_command_ni, pty_.read(frame.size())));
}

TEST_F(LinuxIo, EveryByteValueGoesOutUnchanged) {
    Bytes all = every_byte();
    std::uint32_t written = 0;
    ASSERT_EQ(FT_OK,
              FT_Write(handle_, all.data(), static_cast<std::uint32_t>(all.size()), &written));
    EXPECT_EQ(all.size(), written);
    EXPECT_TRUE(same_bytes(every_byte(), pty_.read(all.size())));
}

TEST_F(LinuxIo, EveryByteValueComesInUnchangedAndIsCountedFirst) {
    pty_.write(every_byte());
    ASSERT_EQ(256u, wait_until_waiting(handle_, 256));
    Bytes got;
    ASSERT_EQ(FT_OK, read(got, 256));
    EXPECT_TRUE(same_bytes(every_byte(), got));
    std::uint32_t rx = 1;
    std::uint32_t tx = 1;
    std::uint32_t events = 1;
    ASSERT_EQ(FT_OK, FT_GetStatus(handle_, &rx, &tx, &events));
    EXPECT_EQ(0u, rx);
    EXPECT_EQ(0u, tx);
    EXPECT_EQ(0u, events);
}

TEST_F(LinuxIo, ReadOfTheWaitingCountLeavesTheRestQueued) {
    const Bytes two_frames = joined({modem_status_started, modem_status_reset});
    pty_.write(two_frames);
    ASSERT_EQ(12u, wait_until_waiting(handle_, 12));
    Bytes first;
    ASSERT_EQ(FT_OK, read(first, 6));
    EXPECT_TRUE(same_bytes(Bytes(two_frames.begin(), two_frames.begin() + 6), first));
    EXPECT_EQ(6u, wait_until_waiting(handle_, 6));
    Bytes second;
    ASSERT_EQ(FT_OK, read(second, 6));
    EXPECT_TRUE(same_bytes(Bytes(two_frames.begin() + 6, two_frames.end()), second));
}

TEST_F(LinuxIo, ReadWithNothingWaitingReturnsNothingWhenTheTimeOutEnds) {
    Bytes got;
    EXPECT_EQ(FT_OK, read(got, 10));
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(FT_OK, FT_SetTimeouts(handle_, 0, 0));
    EXPECT_EQ(FT_OK, read(got, 10));
    EXPECT_TRUE(got.empty());
}

TEST_F(LinuxIo, ReadWaitsWithinItsTimeOutForTheRest) {
    ASSERT_EQ(FT_OK, FT_SetTimeouts(handle_, 5000, 100));
    pty_.write({0x7E, 0x00, 0x02});
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty_.write({0x8A, 0x02, 0x73});
    });
    Bytes got;
    const FT_STATUS status = read(got, 6);
    later.join();
    EXPECT_EQ(FT_OK, status);
    EXPECT_TRUE(same_bytes(hex_bytes("7E 00 02 8A 02 73"), got));
}

TEST_F(LinuxIo, WaitForBytesEndsWhenTheyArrive) {
    std::thread later([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty_.write({0x7E});
    });
    const auto start = std::chrono::steady_clock::now();
    const FT_STATUS status = d2xx_wait_for_receive(handle_, 5000);
    const auto took = std::chrono::steady_clock::now() - start;
    later.join();
    EXPECT_EQ(FT_OK, status);
    EXPECT_GE(took, std::chrono::milliseconds(40));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    EXPECT_EQ(1u, wait_until_waiting(handle_, 1));
}

TEST_F(LinuxIo, WaitOnAHungUpLineIsAnIoErrorAtOnce) {
    testing::internal::CaptureStderr();
    pty_.close_master();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FT_IO_ERROR, d2xx_wait_for_receive(handle_, 5000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_NE("", testing::internal::GetCapturedStderr());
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
        EXPECT_EQ(FT_IO_ERROR, FT_GetStatus(handle_, &rx, &tx, &events));
    }
    Bytes got;
    EXPECT_EQ(FT_IO_ERROR, read(got, 4));
    EXPECT_TRUE(got.empty());
    Bytes frame = at_command_ni;
    std::uint32_t written = 99;
    errno = 0;
    EXPECT_EQ(FT_IO_ERROR,
              FT_Write(handle_, frame.data(), static_cast<std::uint32_t>(frame.size()), &written));
    // The terminal prints the system's code after a failed write.
    EXPECT_EQ(EIO, errno);
    EXPECT_EQ(0u, written);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("xbee-console: the adapter on " + system_.dev() + "/ttyUSB0 is gone (unplugged?)\n",
              err);
}

TEST_F(LinuxIo, CallsOnAClosedHandleAreRefused) {
    FT_HANDLE gone = handle_;
    ASSERT_EQ(FT_OK, FT_Close(gone));
    std::uint32_t rx = 0;
    std::uint32_t tx = 0;
    std::uint32_t events = 0;
    Bytes frame = at_command_ni;
    std::uint32_t count = 0;
    EXPECT_EQ(FT_INVALID_HANDLE, FT_GetStatus(gone, &rx, &tx, &events));
    EXPECT_EQ(FT_INVALID_HANDLE, FT_Read(gone, frame.data(), 1, &count));
    EXPECT_EQ(FT_INVALID_HANDLE, FT_Write(gone, frame.data(), 1, &count));
    EXPECT_EQ(FT_INVALID_HANDLE, FT_SetBaudRate(gone, 9600));
    EXPECT_EQ(FT_INVALID_HANDLE, FT_Close(gone));
    // TearDown closes a handle of its own.
    ASSERT_EQ(FT_OK, FT_Open(0, &handle_));
}

} // namespace
