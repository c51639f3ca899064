// Frames near the end of rs232_in, or shorter than their own fields: a byte
// the buffer does not hold for the frame shows as "--" and has no text, and
// the trailing dumps stop at the end of the buffer.
#include "frame_table.h"
#include "ftdi.h"
#include "rx_buffer.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

using DecoderBounds = RxBuffer;

const std::string closing = "\n\n";

struct AtEnd {
    std::size_t at;
    const char* fields;
};

// The frame placed at each case's offset prints the head, the case's fields
// and the closing blank line.
void expect_at_ends(Decoder decoder, const Bytes& frame, const std::string& head,
                    std::initializer_list<AtEnd> cases) {
    for (const AtEnd& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_TRUE(same_text(head + c.fields + closing, decode(decoder, frame, c.at)));
    }
}

// The answer to MY with a length byte of 255 whose data runs off the buffer.
const Bytes long_at_response =
    joined({prefix(with_byte(at_response_my, 2, 0xFF), 8), {0xD1, 0xD2}});

TEST_F(DecoderBounds, AtCommandResponseAtTheEndOfTheBuffer) {
    expect_at_ends(
        frame88, long_at_response, "\nFrame Type 0x88 - AT Command Response\n",
        {
            {502,
             "\nFrame ID    : 1 \ncommand     : MY\nstatus      : 0 - OK\ndata        : D1 D2 "},
            {503, "\nFrame ID    : 1 \ncommand     : MY\nstatus      : 0 - OK\ndata        : D1 "},
            {504, "\nFrame ID    : 1 \ncommand     : MY\nstatus      : 0 - OK\ndata        : "},
            {505, "\nFrame ID    : 1 \ncommand     : MY\nstatus      : -- - \ndata        : "},
            {506, "\nFrame ID    : 1 \ncommand     : M\nstatus      : -- - \ndata        : "},
            {507, "\nFrame ID    : 1 \ncommand     : \nstatus      : -- - \ndata        : "},
            {508, "\nFrame ID    : -- \ncommand     : \nstatus      : -- - \ndata        : "},
            {509, "\nFrame ID    : -- \ncommand     : \nstatus      : -- - \ndata        : "},
        });
}

// The caller's bound, not the buffer's end, is where a decoder stops: the
// bytes after it are in the buffer, but not the frame's.
TEST_F(DecoderBounds, ADecoderReadsNoByteAtOrPastTheBoundItsCallerSet) {
    place(joined({long_at_response, {0xD3, 0xD4}}));
    const std::string head = "\nFrame Type 0x88 - AT Command Response\n";
    const struct {
        std::size_t held;
        const char* fields;
    } cases[] = {
        {11, "\nFrame ID    : 1 \ncommand     : MY\nstatus      : 0 - OK\ndata        : D1 D2 D3 "},
        {9, "\nFrame ID    : 1 \ncommand     : MY\nstatus      : 0 - OK\ndata        : D1 "},
        {6, "\nFrame ID    : 1 \ncommand     : M\nstatus      : -- - \ndata        : "},
        {0, "\nFrame ID    : -- \ncommand     : \nstatus      : -- - \ndata        : "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        EXPECT_TRUE(same_text(head + c.fields + closing, decode_held(frame88, c.held)));
    }
}

TEST_F(DecoderBounds, RemoteCommandResponseAtTheEndOfTheBuffer) {
    // The answer to SL with a length byte of 255.
    const Bytes long_remote_response = with_byte(remote_response_sl, 2, 0xFF);
    // Offsets 0 to 11 lie inside the buffer.
    const std::string expected = "\nFrame Type 0x97 - Remote Command Response\n"
                                 "\nFrame ID    : 55 "
                                 "\nRemote64    : 0 13 A2 0 40 52 2B -- "
                                 "\nRemote16    : -- -- "
                                 "\ncommand     : "
                                 "\nstatus      : -- - "
                                 "\ndata        : "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame97, long_remote_response, 500)));
}

TEST_F(DecoderBounds, ModemStatusAtTheEndOfTheBuffer) {
    expect_at_ends(frame8A, modem_status_started, "\nFrame Type 0x8A - Modem Status\n",
                   {
                       {507, "\nstatus      : 6 - Coordinator started"},
                       {508, "\nstatus      : -- - "},
                   });
}

TEST_F(DecoderBounds, TransmitStatusAtTheEndOfTheBufferHasNoUnknownAndNoExtendedTimeout) {
    // Network ACK failure after an extended time-out.
    const Bytes timed_out = with_bytes(transmit_status_discovered, 8, {0x21, 0x40});
    expect_at_ends(
        frame8B, timed_out, "\nFrame Type 0x8B - ZigBee Transmit Status\n",
        {
            {502, "\nFrame ID         : 1 \nDestination16bit : 7D 84 \nTX Retry Count   : 0"
                  "\nDelivery  Status : 21 - Network ACK Failure"
                  "\nDiscovery Status : 40 -  Extended timeout Disovery"},
            {503, "\nFrame ID         : 1 \nDestination16bit : 7D 84 \nTX Retry Count   : 0"
                  "\nDelivery  Status : 21 - Network ACK Failure\nDiscovery Status : -- - "},
            {505, "\nFrame ID         : 1 \nDestination16bit : 7D 84 \nTX Retry Count   : --"
                  "\nDelivery  Status : -- - \nDiscovery Status : -- - "},
            {506, "\nFrame ID         : 1 \nDestination16bit : 7D -- \nTX Retry Count   : --"
                  "\nDelivery  Status : -- - \nDiscovery Status : -- - "},
            {508, "\nFrame ID         : -- \nDestination16bit : -- -- \nTX Retry Count   : --"
                  "\nDelivery  Status : -- - \nDiscovery Status : -- - "},
        });
}

// "RxData" with a length byte of 255: its checksum is data here.
const Bytes long_receive_packet = with_byte(receive_packet_rxdata, 2, 0xFF);

TEST_F(DecoderBounds, ReceivePacketDataDumpStopsAtTheEndOfTheBuffer) {
    const std::string expected = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                 "\nFrame ID    : 90 "
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16Bit : 7D 84 "
                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                 "\nRx-Data     : 52 78 44 61 74 61 D "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame90, long_receive_packet, 490)));
}

TEST_F(DecoderBounds, ReceivePacketFixedFieldsPastTheEndOfTheBuffer) {
    const std::string expected = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                 "\nFrame ID    : 90 "
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16Bit : -- -- "
                                 "\nRx-Options  : -- - "
                                 "\nRx-Data     : "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame90, long_receive_packet, 500)));
}

TEST_F(DecoderBounds, IoSampleAtTheEndOfTheBufferKeepsTheMaskSeparator) {
    // The sample with a length byte of 255.
    const Bytes long_io_sample = with_byte(io_sample, 2, 0xFF);
    expect_at_ends(
        frame92, long_io_sample,
        "\nFrame Type 0x92 - ZigBee IO Data Sample Rx Indicator\n"
        "\nSource64bit : 0 13 A2 0 40 52 2B AA "
        "\nSource16bit : 7D 84 "
        "\nRx-Options  : 1 - Packet Acknowledged",
        {
            {491, "\nSamples     : 1\nDigCh.Mask  : 0 1C\nAnaCh.Mask  : 2\ndata        : 0 14 "},
            {494, "\nSamples     : 1\nDigCh.Mask  : 0 1C\nAnaCh.Mask  : --\ndata        : "},
            {495, "\nSamples     : 1\nDigCh.Mask  : 0 --\nAnaCh.Mask  : --\ndata        : "},
            {496, "\nSamples     : 1\nDigCh.Mask  : -- --\nAnaCh.Mask  : --\ndata        : "},
            {497, "\nSamples     : --\nDigCh.Mask  : -- --\nAnaCh.Mask  : --\ndata        : "},
        });
}

TEST_F(DecoderBounds, NodeIdentifierWithoutAZeroStopsAtTheEndOfTheBuffer) {
    // The router's announcement with a length byte of 255 and the identifier
    // "NODE-01" without its zero.
    const Bytes long_node_identification =
        with_bytes(with_byte(node_identification_button, 2, 0xFF), 25, bytes_of("NODE-01"));
    // Offsets 0 to 31 lie inside the buffer; everything located from L does not.
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D 84 "
                                 "\nRx-Options  : 2 - Packet was a broadcast packet"
                                 "\nRemote16bit : 7D 84 "
                                 "\nRemote64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nNodeId$     : 4E 4F 44 45 2D 30 31 "
                                 "\nParent Adr  : -- -- "
                                 "\nDevice Typ  : -- - "
                                 "\nSource Evt  : -- - "
                                 "\nProfile ID  : -- -- "
                                 "\nManufac.ID  : -- -- "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, long_node_identification, 480)));
}

TEST_F(DecoderBounds, NodeIdentificationFixedFieldsPastTheEndOfTheBuffer) {
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 47 5D 5D "
                                 "\nSource16bit : -- -- "
                                 "\nRx-Options  : -- - "
                                 "\nRemote16bit : -- -- "
                                 "\nRemote64bit : -- -- -- -- -- -- -- -- "
                                 "\nNodeId$     : "
                                 "\nParent Adr  : -- -- "
                                 "\nDevice Typ  : -- - "
                                 "\nSource Evt  : -- - "
                                 "\nProfile ID  : -- -- "
                                 "\nManufac.ID  : -- -- "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, node_identification_coordinator, 500)));
}

// With L below 5 the fields located from L start before the frame: those
// bytes are not the frame's, also where the buffer holds bytes before it.
TEST_F(DecoderBounds, NodeIdentificationWithLBelow5ShowsNoByteBeforeTheFrame) {
    const Bytes empty_frame = {
        0x7E,       // start delimiter
        0x00, 0x00, // length
        0xFF,       // checksum
    };
    const Bytes four_bytes = {
        0x7E,             // start delimiter
        0x00, 0x04,       // length
        0x95,             // Node Identification Indicator
        0x11, 0x22, 0x33, // the start of a source address
        0x04,             // checksum
    };
    const struct {
        const Bytes* frame;
        const char* fields;
    } cases[] = {
        {&empty_frame, "\nSource64bit : 0 0 0 0 0 0 0 0 "
                       "\nSource16bit : 0 0 "
                       "\nRx-Options  : 0 - "
                       "\nRemote16bit : 0 0 "
                       "\nRemote64bit : 0 0 0 0 0 0 0 0 "
                       "\nNodeId$     : "
                       "\nParent Adr  : -- -- "
                       "\nDevice Typ  : -- - "
                       "\nSource Evt  : -- - "
                       "\nProfile ID  : -- 7E "
                       "\nManufac.ID  : 0 0 "},
        {&four_bytes, "\nSource64bit : 11 22 33 4 0 0 0 0 "
                      "\nSource16bit : 0 0 "
                      "\nRx-Options  : 0 - "
                      "\nRemote16bit : 0 0 "
                      "\nRemote64bit : 0 0 0 0 0 0 0 0 "
                      "\nNodeId$     : "
                      "\nParent Adr  : -- 7E "
                      "\nDevice Typ  : 0 - Coordinator"
                      "\nSource Evt  : 4 - "
                      "\nProfile ID  : 95 11 "
                      "\nManufac.ID  : 22 33 "},
    };
    for (const auto& c : cases) {
        for (std::size_t at : {0, 40}) {
            SCOPED_TRACE(testing::Message() << "L " << int((*c.frame)[2]) << " at " << at);
            SetUp();
            // Bytes before the frame that would show if they were read.
            fill_rs232_in(0, at, 0x5A);
            const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n" +
                                         std::string(c.fields) + closing;
            EXPECT_TRUE(same_text(expected, decode(frame95, *c.frame, at)));
        }
    }
}

TEST_F(DecoderBounds, NodeIdentificationShorterThanItsIdentifierShowsNoIdentifier) {
    const Bytes ten_bytes = {
        0x7E,                                           // start delimiter
        0x00, 0x0A,                                     // length
        0x95,                                           // Node Identification Indicator
        0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, // source 64-bit address
        0x7D,                                           // half a 16-bit address
        0xD1,                                           // checksum
    };
    // What follows in the buffer would pass for an identifier.
    fill_rs232_in(14, 60, 0x41);
    const std::string expected = "\nFrame Type 0x95 - Node Identification Indicator\n"
                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                 "\nSource16bit : 7D D1 "
                                 "\nRx-Options  : 41 - "
                                 "\nRemote16bit : 41 41 "
                                 "\nRemote64bit : 41 41 41 41 41 41 41 41 "
                                 "\nNodeId$     : "
                                 "\nParent Adr  : 13 A2 "
                                 "\nDevice Typ  : 0 - Coordinator"
                                 "\nSource Evt  : 40 - "
                                 "\nProfile ID  : 52 2B "
                                 "\nManufac.ID  : AA 7D "
                                 "\n\n";
    EXPECT_TRUE(same_text(expected, decode(frame95, ten_bytes)));
}

} // namespace
