// The D2XX calls of the simulator back end, on the virtual clock.
#include "codec.h"
#include "d2xx.h"
#include "frame_table.h"
#include "hex.h"
#include "virtual_clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class SimAdapter : public testing::Test {
  protected:
    void SetUp() override {
        virtual_clock_set(5000);
        ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    }
    void TearDown() override { FT_Close(handle); }

    Bytes read_all() {
        std::uint32_t rx = 0, tx = 0, event = 0;
        EXPECT_EQ(FT_OK, FT_GetStatus(handle, &rx, &tx, &event));
        std::uint8_t buffer[512];
        std::uint32_t got = 0;
        EXPECT_EQ(FT_OK, FT_Read(handle, buffer, rx, &got));
        return Bytes(buffer, buffer + got);
    }

    FT_HANDLE handle = nullptr;
};

const Bytes boot_frames = joined({modem_status_reset, modem_status_started});

} // namespace

TEST_F(SimAdapter, SaysPlainlyThatItIsASimulation) {
    FT_DEVICE type = 99;
    std::uint32_t id = 0;
    char serial[16] = {};
    char description[64] = {};
    ASSERT_EQ(FT_OK, FT_GetDeviceInfo(handle, &type, &id, serial, description, nullptr));
    EXPECT_EQ(FT_DEVICE_232R, type);
    EXPECT_EQ(0x04036001u, id);
    EXPECT_STREQ("XBee network simulator", description);
    std::int32_t port = 0;
    ASSERT_EQ(FT_OK, FT_GetComPortNumber(handle, &port));
    EXPECT_GT(port, 0);
}

TEST_F(SimAdapter, HasTheBootFramesWaitingRightAfterOpen) {
    EXPECT_TRUE(same_bytes(boot_frames, read_all()));
    EXPECT_EQ(5000u, virtual_clock_now()); // reading what waits takes no time
}

TEST_F(SimAdapter, AnswersAWrittenFrameInTheClocksTime) {
    read_all();
    Bytes query_my = at_command_my;
    std::uint32_t written = 0;
    ASSERT_EQ(FT_OK, FT_Write(handle, query_my.data(), 8, &written));
    EXPECT_EQ(8u, written);
    EXPECT_TRUE(read_all().empty());
    virtual_clock_set(5100);
    EXPECT_TRUE(same_bytes(at_response_my_coordinator, read_all()));
}

TEST_F(SimAdapter, WaitsForTheReadTimeOutWhenAskedForMoreThanArrives) {
    ASSERT_EQ(FT_OK, FT_SetTimeouts(handle, 100, 100));
    std::uint8_t buffer[64];
    std::uint32_t got = 0;
    ASSERT_EQ(FT_OK, FT_Read(handle, buffer, sizeof buffer, &got));
    EXPECT_EQ(boot_frames.size(), got);
    EXPECT_EQ(5100u, virtual_clock_now());
}

TEST_F(SimAdapter, WaitForBytesSleepsUntilTheAnswerArrivesOrItsTimeIsSpent) {
    read_all();
    ASSERT_EQ(FT_OK, d2xx_wait_for_receive(handle, 6000));
    EXPECT_EQ(11000u, virtual_clock_now()); // nothing was due
    Bytes query_my = at_command_my;
    std::uint32_t written = 0;
    ASSERT_EQ(FT_OK, FT_Write(handle, query_my.data(), 8, &written));
    ASSERT_EQ(FT_OK, d2xx_wait_for_receive(handle, 6000));
    const std::uint32_t woke = virtual_clock_now();
    EXPECT_GT(woke, 11000u);
    EXPECT_LT(woke, 11100u);
    EXPECT_TRUE(same_bytes(at_response_my_coordinator, read_all()));
    EXPECT_EQ(woke, virtual_clock_now());
}

// 8 bytes to the radio (8.3 ms), 10 ms to answer, 11 bytes back (11.5 ms):
// the answer's last byte leaves the radio 29.8 ms after the open.
TEST_F(SimAdapter, TheLatencyTimerSetsWhenTheAnswerIsHandedOver) {
    const struct {
        std::uint8_t ms;
        std::uint32_t all_there; // ms after the open
    } timers[] = {{16, 32}, {2, 30}, {5, 30}, {7, 35}};
    std::uint32_t opened = 5000;
    for (const auto& timer : timers) {
        SCOPED_TRACE(int(timer.ms));
        FT_Close(handle);
        opened += 1000;
        virtual_clock_set(opened);
        ASSERT_EQ(FT_OK, FT_Open(0, &handle));
        read_all();
        ASSERT_EQ(FT_OK, FT_SetLatencyTimer(handle, timer.ms));
        Bytes query_my = at_command_my;
        std::uint32_t written = 0;
        ASSERT_EQ(FT_OK, FT_Write(handle, query_my.data(), 8, &written));
        Bytes answer;
        while (answer.size() < at_response_my_coordinator.size() &&
               virtual_clock_now() < opened + 100) {
            ASSERT_EQ(FT_OK, d2xx_wait_for_receive(handle, 100));
            const Bytes more = read_all();
            answer.insert(answer.end(), more.begin(), more.end());
        }
        EXPECT_TRUE(same_bytes(at_response_my_coordinator, answer));
        EXPECT_EQ(opened + timer.all_there, virtual_clock_now());
    }
}

TEST_F(SimAdapter, GoesSilentOnAnotherBaudRate) {
    read_all();
    ASSERT_EQ(FT_OK, FT_SetBaudRate(handle, 19200));
    Bytes query_my = at_command_my;
    std::uint32_t written = 0;
    ASSERT_EQ(FT_OK, FT_Write(handle, query_my.data(), 8, &written));
    virtual_clock_set(6000);
    EXPECT_TRUE(read_all().empty());
}

TEST_F(SimAdapter, RefusesBadArgumentsAndASecondOpen) {
    FT_HANDLE other = nullptr;
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, FT_Open(0, &other));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, FT_Open(1, &other));
    EXPECT_EQ(FT_INVALID_BAUD_RATE, FT_SetBaudRate(handle, 0));
    EXPECT_EQ(FT_INVALID_PARAMETER, FT_SetDataCharacteristics(handle, 9, 0, 0));
    EXPECT_EQ(FT_INVALID_PARAMETER, FT_SetDataCharacteristics(handle, 8, 1, 0));
    EXPECT_EQ(FT_INVALID_PARAMETER, FT_SetDataCharacteristics(handle, 8, 0, 5));
    int not_a_handle = 0;
    std::uint32_t rx = 0, tx = 0, event = 0;
    EXPECT_EQ(FT_INVALID_HANDLE, FT_GetStatus(&not_a_handle, &rx, &tx, &event));
}

TEST(SimAdapterClosed, RefusesCallsAfterCloseAndOpensAgainWithAFreshNetwork) {
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    ASSERT_EQ(FT_OK, FT_Close(handle));
    std::uint32_t rx = 0, tx = 0, event = 0;
    EXPECT_EQ(FT_INVALID_HANDLE, FT_GetStatus(handle, &rx, &tx, &event));
    ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    EXPECT_EQ(FT_OK, FT_GetStatus(handle, &rx, &tx, &event));
    EXPECT_EQ(12u, rx);
    FT_Close(handle);
}

namespace {
// Writes one frame and reads what answers it within 200 ms of the clock.
Bytes exchange(FT_HANDLE handle, const Bytes& frame_data) {
    Bytes wire = xbee_sim::encode_frame(frame_data);
    std::uint32_t written = 0;
    EXPECT_EQ(FT_OK,
              FT_Write(handle, wire.data(), static_cast<std::uint32_t>(wire.size()), &written));
    virtual_clock_set(virtual_clock_now() + 200);
    std::uint32_t rx = 0, tx = 0, event = 0;
    EXPECT_EQ(FT_OK, FT_GetStatus(handle, &rx, &tx, &event));
    std::uint8_t buffer[512];
    std::uint32_t got = 0;
    EXPECT_EQ(FT_OK, FT_Read(handle, buffer, rx, &got));
    const std::vector<Bytes> frames = xbee_sim::decode_frames(Bytes(buffer, buffer + got));
    return frames.empty() ? Bytes{} : frames.back();
}
} // namespace

// A close and an open power the radios up again: what WR saved is there,
// what was only set is not.
TEST(SimAdapterClosed, KeepsWhatWrSavedAcrossACloseAndAnOpen) {
    virtual_clock_set(20000);
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    exchange(handle, {0x08, 0x01, 'N', 'I', 'K', 'E', 'P', 'T'});
    exchange(handle, {0x08, 0x02, 'W', 'R'});
    exchange(handle, {0x08, 0x03, 'N', 'T', 0x40});
    ASSERT_EQ(FT_OK, FT_Close(handle));
    ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    EXPECT_TRUE(same_bytes({0x88, 0x04, 'N', 'I', 0x00, 'K', 'E', 'P', 'T'},
                           exchange(handle, {0x08, 0x04, 'N', 'I'})));
    EXPECT_TRUE(
        same_bytes({0x88, 0x05, 'N', 'T', 0x00, 0x3C}, exchange(handle, {0x08, 0x05, 'N', 'T'})));
    // Factory settings again, for the tests that follow in this process.
    exchange(handle, {0x08, 0x06, 'R', 'E'});
    exchange(handle, {0x08, 0x07, 'W', 'R'});
    FT_Close(handle);
}

// 9600 baud carries 960 bytes a second; the adapter holds 4096 on the way.
TEST_F(SimAdapter, AWriteLargerThanTheAdapterHoldsWaitsForTheLineUntilItsTimeOut) {
    const std::uint32_t start = virtual_clock_now();
    ASSERT_EQ(FT_OK, FT_SetTimeouts(handle, 100, 500));
    std::vector<std::uint8_t> flood(20000, 0x55);
    std::uint32_t written = 0;
    ASSERT_EQ(FT_OK, FT_Write(handle, flood.data(), 20000, &written));
    EXPECT_EQ(start + 500, virtual_clock_now());
    EXPECT_GE(written, 4096u + 470u);
    EXPECT_LE(written, 4096u + 490u);
    std::uint32_t rx = 0, tx = 0, event = 0;
    ASSERT_EQ(FT_OK, FT_GetStatus(handle, &rx, &tx, &event));
    EXPECT_GE(tx, 4000u) << "what waits for the line";
    // Once the line has carried it, a write goes through at once.
    virtual_clock_set(virtual_clock_now() + 5000);
    ASSERT_EQ(FT_OK, FT_Write(handle, flood.data(), 1000, &written));
    EXPECT_EQ(1000u, written);
}
