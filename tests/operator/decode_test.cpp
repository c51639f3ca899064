// The added lines of --decode, and the frame types the core has no decoder
// for, on frames a radio of this family sends.
#include "capture.h"
#include "decode.h"
#include "frame_printers.h"
#include "frame_table.h"
#include "hex.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A whole frame around its frame data in hex.
Bytes frame_of(const std::string& frame_data) {
    return framed(hex_bytes(frame_data));
}

std::string values_of(const Bytes& frame) {
    return captured([&] { decode_values(frame.data()); });
}

std::string other_frame(const Bytes& frame) {
    return captured([&] { decode_other_frame(frame.data()); });
}

// ND answer data of a coordinator, as a real radio sent it.
const std::string coordinator_record = "00 00  00 13 A2 00 40 47 5D 5D "
                                       "57 5A 32 42 2D 43 4F 4F 52 44 49 4E 41 54 4F 52 00 "
                                       "FF FE  00  00  C1 05  10 1E";
const std::string coordinator_lines = "= 64-bit      : 0013A20040475D5D\n"
                                      "= 16-bit      : 0000\n"
                                      "= NI          : WZ2B-COORDINATOR\n"
                                      "= device type : Coordinator\n"
                                      "= parent      : FFFE (none)\n";

TEST(DecodedValues, NodeDiscoveryAnswerShowsTheNodesFields) {
    EXPECT_TRUE(same_text(coordinator_lines + "\n",
                          values_of(frame_of("88 01 4E 44 00 " + coordinator_record))));
}

TEST(DecodedValues, NodeDiscoveryAnswerShowsSignalStrengthWhereTheRadioReportsIt) {
    const struct {
        const char* name;
        const char* extra;
    } cases[] = {{"RSSI only", "28"}, {"device type and RSSI", "00 03 00 00 28"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(
            same_text(coordinator_lines + "= signal      : -40 dBm\n\n",
                      values_of(frame_of("88 01 4E 44 00 " + coordinator_record + " " + c.extra))));
    }
    // A device type identifier alone is no signal strength.
    EXPECT_TRUE(
        same_text(coordinator_lines + "\n",
                  values_of(frame_of("88 01 4E 44 00 " + coordinator_record + " 00 03 00 00"))));
}

TEST(DecodedValues, RemoteNodeDiscoveryAnswerIsReadFromItsOwnOffset) {
    const Bytes answer =
        frame_of("97 01 00 13 A2 00 40 52 2B AA 7D 84 4E 44 00 " + coordinator_record);
    EXPECT_TRUE(same_text(coordinator_lines + "\n", values_of(answer)));
}

TEST(DecodedValues, CutShortNodeRecordIsSaidSo) {
    // The identifier's zero byte and the tail are missing.
    const Bytes answer = frame_of("88 01 4E 44 00 00 00 00 13 A2 00 40 47 5D 5D 57 5A");
    EXPECT_TRUE(same_text("= node        : answer cut short\n\n", values_of(answer)));
}

TEST(DecodedValues, NodeIdentificationShowsTheIdentifyingNode) {
    // A button press on a router with the default identifier, relayed by itself.
    const Bytes& frame = node_identification_button;
    EXPECT_TRUE(same_text("= 64-bit      : 0013A20040522BAA\n"
                          "= 16-bit      : 7D84\n"
                          "= NI          :  \n"
                          "= device type : Router\n"
                          "= parent      : FFFE (none)\n\n",
                          values_of(frame)));
}

TEST(DecodedValues, ControlBytesInAnIdentifierAreShownEscaped) {
    const Bytes answer = frame_of("88 01 4E 49 00 1B 63 41 7F");
    EXPECT_TRUE(same_text("= NI          : \\x1Bc"
                          "A\\x7F\n\n",
                          values_of(answer)));
}

TEST(DecodedValues, IoSampleNamesEachLineWithItsLevelOrMillivolts) {
    // DIO2/3/4 enabled, AD1 enabled; levels 0x0014, AD1 raw 0x0225.
    const Bytes& sample = io_sample;
    EXPECT_TRUE(same_text("= D2          : high\n"
                          "= D3          : low\n"
                          "= D4          : high\n"
                          "= AD1         : 644 mV\n\n",
                          values_of(sample)));
}

TEST(DecodedValues, IoSampleWithoutDigitalLinesReadsAnalogFirstAndSupplyLast) {
    // No digital mask, so no digital levels; AD0, AD3 and the supply voltage.
    const Bytes sample = frame_of("92 00 13 A2 00 40 62 F1 E3 3E 21 41 01 00 00 89 "
                                  "03 FF 00 00 0A FC");
    EXPECT_TRUE(same_text("= AD0         : 1200 mV\n"
                          "= AD3         : 0 mV\n"
                          "= supply      : 3299 mV\n\n",
                          values_of(sample)));
}

TEST(DecodedValues, IoSampleCutShortShowsWhatItHolds) {
    // AD0 and AD1 announced, only AD0 there.
    const Bytes sample = frame_of("92 00 13 A2 00 40 62 F1 E3 3E 21 01 01 00 00 03 01 FF");
    EXPECT_TRUE(same_text("= AD0         : 599 mV\n"
                          "= sample      : cut short\n\n",
                          values_of(sample)));
}

TEST(DecodedValues, AnswersToCommonReadCommands) {
    const struct {
        const char* data; // AT command, status and data of a 0x88
        const char* lines;
    } cases[] = {
        {"49 44 00 00 00 00 00 00 00 12 34", "= PAN ID      : 0000000000001234\n"},
        {"4F 50 00 00 00 00 00 00 00 12 34", "= PAN ID      : 0000000000001234\n"},
        {"53 48 00 00 13 A2 00", "= serial high : 0013A200\n"},
        {"53 4C 00 40 52 2B AA", "= serial low  : 40522BAA\n"},
        {"4D 59 00 7D 84", "= 16-bit      : 7D84\n"},
        {"4D 59 00 FF FE", "= 16-bit      : FFFE (not joined)\n"},
        {"4E 49 00 45 43 48 4F", "= NI          : ECHO\n"},
        {"41 49 00 00", "= association : joined (or formed) a network\n"},
        {"41 49 00 FF", "= association : scanning for a network\n"},
        {"41 49 00 99", "= association : unknown code\n"},
        {"44 42 00 28", "= signal      : -40 dBm\n"},
        {"25 56 00 08 FE", "= supply      : 2700 mV\n"},
        {"54 50 00 00 1B", "= temperature : 27 C\n"},
        {"54 50 00 FF FB", "= temperature : -5 C\n"},
        {"56 52 00 21 A7", "= firmware    : 21A7 (coordinator, API)\n"},
        {"56 52 00 40 A7", "= firmware    : 40A7\n"},
        {"48 56 00 19 46", "= hardware    : 1946 (XBee)\n"},
        {"56 52 00 10 0D", "= firmware    : 100D (XBee 3 Zigbee)\n"},
        {"48 56 00 42 47", "= hardware    : 4247 (XBee 3 SMT)\n"},
        {"43 48 00 0F", "= channel     : 15 (0x0F)\n"},
        {"43 48 00 00", "= channel     : none (not joined)\n"},
        {"49 53 00 01 00 08 00 00 08", "= D3          : high\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_TRUE(same_text(std::string(c.lines) + "\n",
                              values_of(frame_of(std::string("88 05 ") + c.data))));
    }
}

TEST(DecodedValues, NothingForAFailedAnEmptyOrAnUnlistedAnswer) {
    const char* answers[] = {
        "88 05 44 42 01 28",                            // DB with status ERROR
        "88 05 44 42 00",                               // DB without data (a set)
        "88 05 44 35 00 01",                            // D5, no row
        "97 05 00 13 A2 00 40 52 2B AA 7D 84 44 42 04", // remote failure
        "8B 01 7D 84 00 00 00",                         // a transmit status, no row
        "88 05 53 48 00 01 02 03 04 05 06 07 08 09",    // longer than a number
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        EXPECT_EQ("", values_of(frame_of(answer)));
    }
}

TEST(DecodedValues, RemoteAnswerIsDecodedAsALocalOne) {
    const Bytes answer = frame_of("97 07 00 13 A2 00 40 62 F1 E3 3E 21 25 56 00 0A 8E");
    EXPECT_TRUE(same_text("= supply      : 3170 mV\n\n", values_of(answer)));
}

TEST(DecodedValues, ReceivedTextBesideItsHex) {
    const std::string header = "90 00 13 A2 00 40 52 2B AA 7D 84 01 ";
    const struct {
        const char* name;
        const char* data;
        const char* lines; // empty: no line
    } cases[] = {
        {"text", "70 69 6E 67", "= text        : ping\n\n"},
        {"line ends escaped", "6F 6B 0D 0A", "= text        : ok\\x0D\\x0A\n\n"},
        {"binary data", "70 69 00 67", ""},
        {"a byte above ASCII", "70 69 B0", ""},
        {"no data", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(same_text(c.lines, values_of(frame_of(header + c.data))));
    }
}

TEST(OtherFrames, ExplicitRxIndicatorFieldByField) {
    const Bytes frame = frame_of("91 00 13 A2 00 40 52 2B AA 7D 84 E8 E8 00 11 C1 05 01 68 69");
    EXPECT_TRUE(same_text("\nFrame Type 0x91 - ZigBee Explicit Rx Indicator\n"
                          "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                          "\nSource16bit : 7D 84 "
                          "\nSource EP   : E8 "
                          "\nDest. EP    : E8 "
                          "\nCluster ID  : 0 11 "
                          "\nProfile ID  : C1 5 "
                          "\nRx-Options  : 1 - Packet Acknowledged"
                          "\nRx-Data     : 68 69 "
                          "\n\n",
                          other_frame(frame)));
}

TEST(OtherFrames, RouteRecordListsEachHop) {
    const Bytes frame = frame_of("A1 00 13 A2 00 40 62 F1 E3 3E 21 01 02 7D 84 12 34");
    EXPECT_TRUE(same_text("\nFrame Type 0xA1 - Route Record Indicator\n"
                          "\nSource64bit : 0 13 A2 0 40 62 F1 E3 "
                          "\nSource16bit : 3E 21 "
                          "\nRx-Options  : 1 - Packet Acknowledged"
                          "\nAddresses   : 2 "
                          "\nAddress 1   : 7D 84 "
                          "\nAddress 2   : 12 34 "
                          "\n\n",
                          other_frame(frame)));
}

TEST(OtherFrames, FieldsPastTheFrameShowAsMissing) {
    // Three hops announced, one and a half there; nothing read past the checksum.
    Bytes frame = frame_of("A1 00 13 A2 00 40 62 F1 E3 3E 21 01 03 7D 84 12");
    frame.push_back(0x55);
    EXPECT_TRUE(same_text("\nFrame Type 0xA1 - Route Record Indicator\n"
                          "\nSource64bit : 0 13 A2 0 40 62 F1 E3 "
                          "\nSource16bit : 3E 21 "
                          "\nRx-Options  : 1 - Packet Acknowledged"
                          "\nAddresses   : 3 "
                          "\nAddress 1   : 7D 84 "
                          "\nAddress 2   : 12 -- "
                          "\nAddress 3   : -- -- "
                          "\n\n",
                          other_frame(frame)));
}

TEST(OtherFrames, OtherTypesAreLeftToTheCore) {
    bool handled = true;
    const std::string out =
        captured([&] { handled = decode_other_frame(frame_of("A2 01 02").data()); });
    EXPECT_FALSE(handled);
    EXPECT_EQ("", out);
}

} // namespace
