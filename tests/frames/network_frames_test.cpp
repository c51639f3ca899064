#include "frame_table.h"
#include "rx_buffer.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TransmitStatus = RxBuffer;
using ReceivePacket = RxBuffer;
using IoSample = RxBuffer;
using NodeIdentification = RxBuffer;

const std::string closing = "\n\n";

// The lines of a 0x8B frame before its two statuses, as the decoder shows them.
std::string transmit_status_header(const std::string& frame_id, const std::string& destination,
                                   const std::string& retries) {
    return "\nFrame Type 0x8B - ZigBee Transmit Status\n"
           "\nFrame ID         : " +
           frame_id + " \nDestination16bit : " + destination + " \nTX Retry Count   : " + retries;
}

// transmit_status_discovered with the given status lines.
std::string transmit_status_text(const std::string& delivery_line,
                                 const std::string& discovery_line) {
    return transmit_status_header("1", "7D 84", "0") + delivery_line + discovery_line + closing;
}

TEST_F(TransmitStatus, PrintsADeliveryAfterAddressDiscovery) {
    const std::string expected = transmit_status_header("1", "7D 84", "0") +
                                 "\nDelivery  Status : 0 - Success"
                                 "\nDiscovery Status : 1 - Address Discovery"
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame8B, transmit_status_discovered)));
}

TEST_F(TransmitStatus, PrintsAnUnknownDestinationWithRetries) {
    const std::string expected = transmit_status_header("A", "FF FD", "C") +
                                 "\nDelivery  Status : 24 - Address not Found"
                                 "\nDiscovery Status : 2 - Route Discovery"
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame8B, transmit_status_not_found)));
}

TEST_F(TransmitStatus, SpellsOutEachDeliveryStatusAndUnknownForTheRest) {
    const struct {
        std::uint8_t value;
        const char* shown;
        const char* text;
    } statuses[] = {
        {0x00, "0", "Success"},
        {0x01, "1", "MAC ACK Failure"},
        {0x02, "2", "CCA Failure"},
        {0x15, "15", "Invalid Destination Endpoint"},
        {0x21, "21", "Network ACK Failure"},
        {0x22, "22", "Not Joined to Network"},
        {0x23, "23", "Self addressed"},
        {0x24, "24", "Address not Found"},
        {0x25, "25", "Route not Found"},
        {0x26, "26", "Broadcast source failed to hear a neighbor relay the message"},
        {0x2B, "2B", "Invalid binding table index"},
        {0x2C, "2C", "Resource error lack of free buffers, timers etc."},
        {0x32, "32", "Resource error lack of free buffers, timers etc."},
        {0x74, "74", "Data Payload too large"},
        {0x75, "75", "Indirect message unrequested"},
        {0x03, "3", "unknown"},
        {0x2D, "2D", "unknown"},
        {0x40, "40", "unknown"},
        {0xFF, "FF", "unknown"},
    };
    for (const auto& status : statuses) {
        SCOPED_TRACE(status.shown);
        const std::string expected = transmit_status_text(
            std::string("\nDelivery  Status : ") + status.shown + " - " + status.text,
            "\nDiscovery Status : 1 - Address Discovery");
        EXPECT_TRUE(same_text(
            expected, decode(frame8B, with_byte(transmit_status_discovered, 8, status.value))));
    }
}

TEST_F(TransmitStatus, SpellsOutDiscoveryStatusesAndTheExtendedTimeoutBit) {
    const struct {
        std::uint8_t value;
        const char* after_dash;
    } statuses[] = {
        {0x00, "0 - No Discovery Overhead"},
        {0x01, "1 - Address Discovery"},
        {0x02, "2 - Route Discovery"},
        {0x03, "3 - Address and Route Discovery"},
        {0x05, "5 - "},
        {0x40, "40 -  Extended timeout Disovery"},
        {0x41, "41 -  Extended timeout Disovery"},
        {0x43, "43 -  Extended timeout Disovery"},
        {0x80, "80 - "},
        {0xC0, "C0 -  Extended timeout Disovery"},
        {0xFF, "FF -  Extended timeout Disovery"},
    };
    for (const auto& status : statuses) {
        SCOPED_TRACE(status.after_dash);
        const std::string expected =
            transmit_status_text("\nDelivery  Status : 0 - Success",
                                 std::string("\nDiscovery Status : ") + status.after_dash);
        EXPECT_TRUE(same_text(
            expected, decode(frame8B, with_byte(transmit_status_discovered, 9, status.value))));
    }
}

TEST_F(TransmitStatus, IsDecodedFromOffsets4To9WhateverItsLengthSays) {
    const std::string expected = transmit_status_text("\nDelivery  Status : 0 - Success",
                                                      "\nDiscovery Status : 1 - Address Discovery");
    for (std::uint8_t L : {0x00, 0x03, 0x06, 0x20, 0xFF}) {
        SCOPED_TRACE(int(L));
        EXPECT_TRUE(
            same_text(expected, decode(frame8B, with_byte(transmit_status_discovered, 2, L))));
    }
}

std::string receive_packet_text(const std::string& options_line) {
    return "\nFrame Type 0x90 - ZigBee Receive Packet\n"
           "\nFrame ID    : 90 "
           "\nSource64bit : 0 13 A2 0 40 52 2B AA "
           "\nSource16Bit : 7D 84 " +
           options_line + "\nRx-Data     : 52 78 44 61 74 61 " + closing;
}

TEST_F(ReceivePacket, PrintsRxData) {
    const std::string expected = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                 "\nFrame ID    : 90 "
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16Bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nRx-Data     : 52 78 44 61 74 61 "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame90, receive_packet_rxdata)));
}

TEST_F(ReceivePacket, ShowsTheApiIdentifierOnItsFrameIdLine) {
    const struct {
        std::uint8_t offset4;
        const char* source_line;
    } cases[] = {
        {0x01, "\nSource64bit : 1 13 A2 0 40 52 2B AA "},
        {0x55, "\nSource64bit : 55 13 A2 0 40 52 2B AA "},
        {0xFF, "\nSource64bit : FF 13 A2 0 40 52 2B AA "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source_line);
        const std::string expected = std::string("\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                                 "\nFrame ID    : 90 ") +
                                     c.source_line +
                                     "\nSource16Bit : 7D 84 "
                                     "\nRx-Options  : 1 - Packet Acknowledged"
                                     "\nRx-Data     : 52 78 44 61 74 61 " +
                                     closing;
        EXPECT_TRUE(
            same_text(expected, decode(frame90, with_byte(receive_packet_rxdata, 4, c.offset4))));
    }
}

TEST_F(ReceivePacket, WithLength12HasAnEmptyDataDump) {
    const Bytes no_data = joined({receive_packet_empty, {0x7E, 0x00}});
    const std::string expected = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                 "\nFrame ID    : 90 "
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16Bit : 7D 84 "
                                 "\nRx-Options  : 2 - Packet was a broadcast packet"
                                 "\nRx-Data     : "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame90, no_data)));
}

TEST_F(ReceivePacket, WithLength17DumpsOffsets15To19) {
    const std::string expected = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                 "\nFrame ID    : 90 "
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16Bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nRx-Data     : 48 65 6C 6C 6F "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame90, receive_packet_hello)));
}

TEST_F(ReceivePacket, WithLengthByte255DumpsOffsets15To257) {
    const std::string expected = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                 "\nFrame ID    : 90 "
                                 "\nSource64bit : 4 5 6 7 8 9 A B "
                                 "\nSource16Bit : C D "
                                 "\nRx-Options  : E - "
                                 "\nRx-Data     : " +
                                 dump(offsets(15, 257)) + closing;
    EXPECT_TRUE(same_text(expected, decode(frame90, counting_frame(0x90, 255))));
}

TEST_F(ReceivePacket, ShorterThanItsFixedFieldsReadsThemFromTheBuffer) {
    const Bytes short_frame = {
        0x7E,                   // start delimiter
        0x00, 0x05,             // length
        0x90,                   // ZigBee Receive Packet
        0x01, 0x02, 0x03, 0x04, // the first half of an address
        0x65,                   // checksum
    };
    const std::string expected = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                 "\nFrame ID    : 90 "
                                 "\nSource64bit : 1 2 3 4 65 0 0 0 "
                                 "\nSource16Bit : 0 0 "
                                 "\nRx-Options  : 0 - "
                                 "\nRx-Data     : "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame90, short_frame)));
}

std::string io_sample_text(const std::string& options_line) {
    return "\nFrame Type 0x92 - ZigBee IO Data Sample Rx Indicator\n"
           "\nSource64bit : 0 13 A2 0 40 52 2B AA "
           "\nSource16bit : 7D 84 " +
           options_line +
           "\nSamples     : 1"
           "\nDigCh.Mask  : 0 1C"
           "\nAnaCh.Mask  : 2"
           "\ndata        : 0 14 2 25 " +
           closing;
}

TEST_F(IoSample, PrintsTheSampleAsRawBytes) {
    const std::string expected = "\nFrame Type 0x92 - ZigBee IO Data Sample Rx Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nSamples     : 1"
                                 "\nDigCh.Mask  : 0 1C"
                                 "\nAnaCh.Mask  : 2"
                                 "\ndata        : 0 14 2 25 "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame92, io_sample)));
}

TEST_F(IoSample, WithLength16HasAnEmptyDataDumpAndShowsZeroMasks) {
    const Bytes nothing_enabled = joined({io_sample_empty, {0x7E, 0x00}});
    const std::string expected = "\nFrame Type 0x92 - ZigBee IO Data Sample Rx Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nSamples     : 1"
                                 "\nDigCh.Mask  : 0 0"
                                 "\nAnaCh.Mask  : 0"
                                 "\ndata        : "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame92, nothing_enabled)));
}

TEST_F(IoSample, ShorterThanItsFixedFieldsReadsThemFromTheNextFrame) {
    const Bytes short_sample = {
        0x7E,                                     // start delimiter
        0x00, 0x08,                               // length
        0x92,                                     // ZigBee IO Data Sample Rx Indicator
        0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, // seven bytes of an address
        0xFB,                                     // checksum
    };
    const Bytes frames = joined({short_sample, modem_status_started});
    const std::string expected = "\nFrame Type 0x92 - ZigBee IO Data Sample Rx Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B FB "
                                 "\nSource16bit : 7E 0 "
                                 "\nRx-Options  : 2 - Packet was a broadcast packet"
                                 "\nSamples     : 8A"
                                 "\nDigCh.Mask  : 6 6F"
                                 "\nAnaCh.Mask  : 0"
                                 "\ndata        : "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame92, frames)));
}

TEST_F(IoSample, WithLengthByte255DumpsOffsets19To257) {
    const std::string expected = "\nFrame Type 0x92 - ZigBee IO Data Sample Rx Indicator\n"
                                 "\nSource64bit : 4 5 6 7 8 9 A B "
                                 "\nSource16bit : C D "
                                 "\nRx-Options  : E - "
                                 "\nSamples     : F"
                                 "\nDigCh.Mask  : 10 11"
                                 "\nAnaCh.Mask  : 12"
                                 "\ndata        : " +
                                 dump(offsets(19, 257)) + closing;
    EXPECT_TRUE(same_text(expected, decode(frame92, counting_frame(0x92, 255))));
}

std::string button_press_text(const std::string& options_line, const std::string& device_line,
                              const std::string& event_line) {
    return "\nFrame Type 0x95 - Node Identification Indicator\n"
           "\nSource64bit : 0 13 A2 0 40 52 2B AA "
           "\nSource16bit : 7D 84 " +
           options_line +
           "\nRemote16bit : 7D 84 "
           "\nRemote64bit : 0 13 A2 0 40 52 2B AA "
           "\nNodeId$     : 20 "
           "\nParent Adr  : FF FE " +
           device_line + event_line +
           "\nProfile ID  : C1 5 "
           "\nManufac.ID  : 10 1E " +
           closing;
}

const char* const button_options = "\nRx-Options  : 2 - Packet was a broadcast packet";
const char* const router = "\nDevice Typ  : 1 - Router";
const char* const pushbutton = "\nSource Evt  : 1 - Pushbutton Event";

TEST_F(NodeIdentification, PrintsAButtonPressOfARouter) {
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D 84 "
                                 "\nRx-Options  : 2 - Packet was a broadcast packet"
                                 "\nRemote16bit : 7D 84 "
                                 "\nRemote64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nNodeId$     : 20 "
                                 "\nParent Adr  : FF FE "
                                 "\nDevice Typ  : 1 - Router"
                                 "\nSource Evt  : 1 - Pushbutton Event"
                                 "\nProfile ID  : C1 5 "
                                 "\nManufac.ID  : 10 1E "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, node_identification_button)));
}

TEST_F(NodeIdentification, WithAnEmptyIdentifierReadsTheFieldsFromOffset26On) {
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 47 5D 5D "
                                 "\nSource16bit : 0 0 "
                                 "\nRx-Options  : 2 - Packet was a broadcast packet"
                                 "\nRemote16bit : 0 0 "
                                 "\nRemote64bit : 0 13 A2 0 40 47 5D 5D "
                                 "\nNodeId$     : "
                                 "\nParent Adr  : FF FE "
                                 "\nDevice Typ  : 0 - Coordinator"
                                 "\nSource Evt  : 3 - Power Cycle Event"
                                 "\nProfile ID  : C1 5 "
                                 "\nManufac.ID  : 10 1E "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, node_identification_coordinator)));
}

TEST_F(NodeIdentification, WithATwoCharacterIdentifierReadsTheParentFromOffset28) {
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nRemote16bit : 7D 84 "
                                 "\nRemote64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nNodeId$     : 52 31 "
                                 "\nParent Adr  : 12 34 "
                                 "\nDevice Typ  : 2 - End device"
                                 "\nSource Evt  : 2 - Joining Event"
                                 "\nProfile ID  : C1 5 "
                                 "\nManufac.ID  : 10 1E "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, node_identification_joined)));
}

TEST_F(NodeIdentification, StopsTheIdentifierAtAnEarlyZeroAndStillLocatesTheRestFromL) {
    const Bytes early_zero = {
        0x7E,                                           // start delimiter
        0x00, 0x22,                                     // length
        0x95,                                           // Node Identification Indicator
        0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
        0x7D, 0x84,                                     // source 16-bit address
        0x01,                                           // receive options
        0x7D, 0x84,                                     // remote 16-bit address
        0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // remote 64-bit address
        0x41, 0x00, 0x42,                               // node identifier "A", zero, "B"
        0x00,                                           // end of the node identifier (L-6)
        0xFF, 0xFE,                                     // parent: none
        0x01,                                           // device type
        0x01,                                           // source event
        0xC1, 0x05,                                     // profile ID
        0x10, 0x1E,                                     // manufacturer ID
        0xB9,                                           // checksum
    };
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nRemote16bit : 7D 84 "
                                 "\nRemote64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nNodeId$     : 41 "
                                 "\nParent Adr  : FF FE "
                                 "\nDevice Typ  : 1 - Router"
                                 "\nSource Evt  : 1 - Pushbutton Event"
                                 "\nProfile ID  : C1 5 "
                                 "\nManufac.ID  : 10 1E "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, early_zero)));
}

TEST_F(NodeIdentification, WithoutAZeroEndsTheIdentifierAtTheLastFrameDataByte) {
    // "R1" followed by "X" where the zero belongs: every byte from offset 25
    // to the end of the frame data is nonzero, and so is what follows.
    const Bytes frame =
        joined({with_byte(node_identification_joined, 27, 0x58), modem_status_started});
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nRemote16bit : 7D 84 "
                                 "\nRemote64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nNodeId$     : 52 31 58 12 34 2 2 C1 5 10 1E "
                                 "\nParent Adr  : 12 34 "
                                 "\nDevice Typ  : 2 - End device"
                                 "\nSource Evt  : 2 - Joining Event"
                                 "\nProfile ID  : C1 5 "
                                 "\nManufac.ID  : 10 1E "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, frame)));
}

TEST_F(NodeIdentification, SpellsOutDeviceTypesAndSourceEventsByTheirWholeValue) {
    const struct {
        std::uint8_t value;
        const char* device_line;
        const char* event_line;
    } cases[] = {
        {0x00, "\nDevice Typ  : 0 - Coordinator", "\nSource Evt  : 0 - "},
        {0x01, "\nDevice Typ  : 1 - Router", "\nSource Evt  : 1 - Pushbutton Event"},
        {0x02, "\nDevice Typ  : 2 - End device", "\nSource Evt  : 2 - Joining Event"},
        {0x03, "\nDevice Typ  : 3 - ", "\nSource Evt  : 3 - Power Cycle Event"},
        {0x04, "\nDevice Typ  : 4 - ", "\nSource Evt  : 4 - "},
        {0x81, "\nDevice Typ  : 81 - ", "\nSource Evt  : 81 - "},
        {0xFF, "\nDevice Typ  : FF - ", "\nSource Evt  : FF - "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.value));
        EXPECT_TRUE(same_text(button_press_text(button_options, c.device_line, pushbutton),
                              decode(frame95, with_byte(node_identification_button, 29, c.value))));
        EXPECT_TRUE(same_text(button_press_text(button_options, router, c.event_line),
                              decode(frame95, with_byte(node_identification_button, 30, c.value))));
    }
}

// Offset 14 of 0x90, 0x92 and 0x95; only 0x90 knows 0x20 and 0x40.
struct ReceiveOptions {
    std::uint8_t value;
    const char* packet_line;
    const char* other_line;
};

constexpr ReceiveOptions receive_options[] = {
    {0x01, "\nRx-Options  : 1 - Packet Acknowledged", "\nRx-Options  : 1 - Packet Acknowledged"},
    {0x02, "\nRx-Options  : 2 - Packet was a broadcast packet",
     "\nRx-Options  : 2 - Packet was a broadcast packet"},
    {0x20, "\nRx-Options  : 20 - Packet encrypted with APS encryption", "\nRx-Options  : 20 - "},
    {0x40, "\nRx-Options  : 40 - Packet was send from an end device", "\nRx-Options  : 40 - "},
    {0x00, "\nRx-Options  : 0 - ", "\nRx-Options  : 0 - "},
    {0x03, "\nRx-Options  : 3 - ", "\nRx-Options  : 3 - "},
    {0x21, "\nRx-Options  : 21 - ", "\nRx-Options  : 21 - "},
    {0x41, "\nRx-Options  : 41 - ", "\nRx-Options  : 41 - "},
    {0x42, "\nRx-Options  : 42 - ", "\nRx-Options  : 42 - "},
    {0xFF, "\nRx-Options  : FF - ", "\nRx-Options  : FF - "},
};

TEST_F(ReceivePacket, SpellsOutReceiveOptionsIncludingEncryptionAndEndDevice) {
    for (const ReceiveOptions& options : receive_options) {
        SCOPED_TRACE(options.packet_line);
        EXPECT_TRUE(
            same_text(receive_packet_text(options.packet_line),
                      decode(frame90, with_byte(receive_packet_rxdata, 14, options.value))));
    }
}

TEST_F(IoSample, SpellsOutOnlyAcknowledgedAndBroadcastReceiveOptions) {
    for (const ReceiveOptions& options : receive_options) {
        SCOPED_TRACE(options.other_line);
        EXPECT_TRUE(same_text(io_sample_text(options.other_line),
                              decode(frame92, with_byte(io_sample, 14, options.value))));
    }
}

TEST_F(NodeIdentification, SpellsOutOnlyAcknowledgedAndBroadcastReceiveOptions) {
    for (const ReceiveOptions& options : receive_options) {
        SCOPED_TRACE(options.other_line);
        EXPECT_TRUE(
            same_text(button_press_text(options.other_line, router, pushbutton),
                      decode(frame95, with_byte(node_identification_button, 14, options.value))));
    }
}

} // namespace
