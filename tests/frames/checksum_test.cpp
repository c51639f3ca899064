#include "capture.h"
#include "frame_table.h"
#include "hex.h"
#include "rx_buffer.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A frame of L data bytes, all of the same value, closed by checksum_byte;
// `after` trailing bytes of value trailer follow it.
Bytes uniform_frame(unsigned L, std::uint8_t data, std::uint8_t checksum_byte,
                    std::size_t after = 0, std::uint8_t trailer = 0) {
    Bytes frame = {0x7E, 0x00, static_cast<std::uint8_t>(L)};
    frame.insert(frame.end(), L, data);
    frame.push_back(checksum_byte);
    frame.insert(frame.end(), after, trailer);
    return frame;
}

TEST(Checksum, OfTheQueryApFrameIs65) {
    EXPECT_EQ(0x65, checksum(at_command_ap.data()));
}

TEST(Checksum, MatchesFramesCapturedFromARadio) {
    for (const Bytes& frame : {at_command_ni, at_command_ai, at_response_bd, at_response_xx,
                               modem_status_started, transmit_status_discovered}) {
        SCOPED_TRACE(hex_text(frame));
        EXPECT_EQ(frame.back(), checksum(frame.data()));
        EXPECT_EQ(1, test_checksum(frame.data()));
    }
}

// The tests' own frames: a length or checksum typed wrong there would make
// every test that uses the frame check something else.
TEST(Checksum, OfEveryFrameOfTheTestsTableIsItsLastByteAndItsLengthIsItsOwn) {
    for (const TableFrame& frame : every_frame) {
        SCOPED_TRACE(frame.name);
        ASSERT_GE(frame.bytes.size(), frame_overhead);
        EXPECT_EQ(frame.bytes.size() - frame_overhead, frame.bytes[1] * 256u + frame.bytes[2]);
        EXPECT_EQ(frame.bytes.back(), checksum(frame.bytes.data()));
        EXPECT_EQ(1, test_checksum(frame.bytes.data()));
    }
}

TEST(TestChecksum, AcceptsTheIntactQueryApFrame) {
    EXPECT_EQ(1, test_checksum(at_command_ap.data()));
}

TEST(TestChecksum, RejectsAChangeOfAnyByteFromTheApiIdentifierToTheChecksum) {
    for (std::size_t offset = 3; offset <= 7; ++offset) {
        for (std::uint8_t delta : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " delta " << int(delta));
            Bytes frame = at_command_ap;
            frame[offset] = static_cast<std::uint8_t>(frame[offset] + delta);
            EXPECT_EQ(-1, test_checksum(frame.data()));
        }
    }
}

TEST(TestChecksum, IgnoresTheStartDelimiterAndTheLengthHighByte) {
    for (std::size_t offset : {0, 1}) {
        for (std::uint8_t value : {0x00, 0x01, 0x7F, 0xFF}) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << " value " << int(value));
            Bytes frame = at_command_ap;
            frame[offset] = value;
            EXPECT_EQ(1, test_checksum(frame.data()));
            EXPECT_EQ(0x65, checksum(frame.data()));
        }
    }
}

TEST(Checksum, IsUnchangedByANonzeroLengthHighByte) {
    for (std::uint8_t high : {0x01, 0x80, 0xFF}) {
        SCOPED_TRACE(int(high));
        Bytes frame = at_command_ap;
        frame[1] = high;
        EXPECT_EQ(0x65, checksum(frame.data()));
        EXPECT_EQ(1, test_checksum(frame.data()));
        frame[7] = 0x66;
        EXPECT_EQ(-1, test_checksum(frame.data()));
    }
}

TEST(Checksum, OfAnEmptyFrameIsFFWhateverFollowsTheLength) {
    for (std::uint8_t next : {0x00, 0x12, 0xFF}) {
        const Bytes frame = {
            0x7E,       // start delimiter
            0x00, 0x00, // length
            next,       // checksum
        };
        EXPECT_EQ(0xFF, checksum(frame.data()));
    }
}

TEST(TestChecksum, AcceptsAnEmptyFrameExactlyWhenOffset3IsFF) {
    for (unsigned value = 0; value <= 0xFF; ++value) {
        SCOPED_TRACE(value);
        const Bytes frame = {
            0x7E,                             // start delimiter
            0x00, 0x00,                       // length
            static_cast<std::uint8_t>(value), // checksum
        };
        EXPECT_EQ(value == 0xFF ? 1 : -1, test_checksum(frame.data()));
    }
}

// 200 data bytes of 1 sum to C8: a length byte read as signed, or a sum that
// takes in the checksum byte, gives another value.
TEST(Checksum, CountsALengthByteOf200AsUnsigned) {
    const Bytes frame = uniform_frame(200, 0x01, 0x37);
    ASSERT_EQ(204u, frame.size());
    EXPECT_EQ(0x37, checksum(frame.data()));
    EXPECT_EQ(1, test_checksum(frame.data()));
}

TEST(TestChecksum, ReadsNothingPastOffset203WhenLIs200) {
    // The byte after the frame would turn the verdict either way if it were added.
    EXPECT_EQ(1, test_checksum(uniform_frame(200, 0x01, 0x37, 1, 0x01).data()));
    EXPECT_EQ(-1, test_checksum(uniform_frame(200, 0x01, 0x36, 1, 0x01).data()));
    // Frame data of 1 except a last byte of 2, checksum 36: intact, and the
    // checksum has to come from offsets 3 to 202 only.
    Bytes frame = uniform_frame(200, 0x01, 0x36, 1, 0xFF);
    frame[202] = 0x02;
    EXPECT_EQ(0x36, checksum(frame.data()));
    EXPECT_EQ(1, test_checksum(frame.data()));
}

TEST(TestChecksum, OfAFrameWith255DataBytesTakesTheChecksumAtOffset258) {
    // 255 bytes of 2 sum to FE.
    Bytes frame = uniform_frame(255, 0x02, 0x01);
    ASSERT_EQ(259u, frame.size());
    EXPECT_EQ(0x01, checksum(frame.data()));
    EXPECT_EQ(1, test_checksum(frame.data()));
    EXPECT_EQ(-1, test_checksum(with_byte(frame, 257, 0x03).data()));
    EXPECT_EQ(-1, test_checksum(with_byte(frame, 258, 0x02).data()));
}

TEST(PrintApiCmd, DumpsTheFrameFollowedByItsVerdict) {
    std::memcpy(api_cmd, at_command_ap.data(), at_command_ap.size());
    int verdict = 0;
    const std::string out = captured([&] { verdict = print_api_cmd(); });
    EXPECT_EQ("7E 0 4 8 1 41 50 65 . crc ok\n", out);
    EXPECT_EQ(1, verdict);
}

TEST(PrintApiCmd, ReportsAFrameThatFailsTheCheck) {
    std::memcpy(api_cmd, at_command_ap.data(), at_command_ap.size());
    api_cmd[7] = 0x64;
    int verdict = 0;
    const std::string out = captured([&] { verdict = print_api_cmd(); });
    EXPECT_EQ("7E 0 4 8 1 41 50 64 . crc error\n", out);
    EXPECT_EQ(-1, verdict);
}

TEST(PrintApiCmd, StopsAtTheEndOfTheCurrentFrame) {
    // An earlier, longer frame left its bytes behind.
    std::memset(api_cmd, 0x33, api_cmd_size);
    std::memcpy(api_cmd, at_command_ap.data(), at_command_ap.size());
    EXPECT_EQ("7E 0 4 8 1 41 50 65 . crc ok\n", captured([] { print_api_cmd(); }));
}

} // namespace
