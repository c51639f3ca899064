#include "link_fixture.h"
#include "named.h"

#include <algorithm>
#include <vector>

namespace {

using scripted::Call;

struct Arrival {
    std::uint32_t at;
    Bytes bytes;
};

struct Failure {
    Call call;
    unsigned nth;
    bool reports_bytes;
};

std::string read_answer(int mode) {
    return captured([mode] { rs232_read(mode); });
}

Bytes with_checksum(Bytes frame, std::uint8_t checksum) {
    frame.back() = checksum;
    return frame;
}

// Modem Status in two chunks: up to its checksum, and the checksum.
const Bytes modem_status_head = prefix(modem_status_started, 5);
const Bytes modem_status_tail = {modem_status_started.back()};

// The answer's transcripts: count line, dump lines with verdicts, decoders.

struct ReceiveCase : Named<ReceiveCase> {
    std::vector<Arrival> arrivals;
    std::vector<Failure> failures;
    // What an earlier call left in rs232_in.
    Bytes stale;
    std::string transcript;
    std::size_t left_unread;
};

class ReceiveLoop : public LinkTest, public testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveLoop, PrintsCountDumpVerdictsAndDecodesEveryFrame) {
    const ReceiveCase& c = GetParam();
    std::copy(c.stale.begin(), c.stale.end(), rs232_in);
    for (const Arrival& arrival : c.arrivals) {
        scripted::arrive(arrival.at, arrival.bytes);
    }
    for (const Failure& failure : c.failures) {
        scripted::fail(failure.call, FT_IO_ERROR, failure.nth, failure.reports_bytes);
    }

    EXPECT_EQ(visible(c.transcript), visible(read_answer(1)));
    EXPECT_EQ(c.left_unread, scripted::unread());
}

INSTANTIATE_TEST_SUITE_P(
    rs232_read, ReceiveLoop,
    testing::Values(ReceiveCase{"OneCompleteFrame",
                                {{0, at_response_my}},
                                {},
                                {},
                                "\nreceived: 9  -> Frame complete !\n"
                                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                                    decoded_at_response_my,
                                0},
                    ReceiveCase{"AtResponseThenModemStatusWithBothVerdictsAndBothDecoders",
                                {{0, joined({at_response_my, modem_status_started})}},
                                {},
                                {},
                                "\nreceived: F  -> more than 1 Frame\n"
                                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                                "7E 0 2 8A 6 6F . crc ok\n" +
                                    decoded_at_response_my + decoded_modem_status_started,
                                0},
                    // The second verdict is frame two's alone: frame three's bad checksum
                    // does not show, and frame three is still decoded.
                    ReceiveCase{"ThreeFramesSecondLineHoldsTwoAndThree",
                                {{0, joined({at_response_my, modem_status_started,
                                             with_checksum(transmit_status_success, 0x77)})}},
                                {},
                                {},
                                "\nreceived: 1A  -> more than 1 Frame\n"
                                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                                "7E 0 2 8A 6 6F 7E 0 7 8B 1 FF FE 0 0 0 77 . crc ok\n" +
                                    decoded_at_response_my + decoded_modem_status_started +
                                    decoded_transmit_status_success,
                                0},
                    ReceiveCase{"ChecksumErrorIsStillDecoded",
                                {{0, with_checksum(at_response_my, 0xD1)}},
                                {},
                                {},
                                "\nreceived: 9  -> Frame complete !\n"
                                "7E 0 5 88 1 4D 59 0 D1 . crc error\n" +
                                    decoded_at_response_my,
                                0},
                    ReceiveCase{"UnknownTypeIsNotYetProgrammedAndThePassGoesOn",
                                {{0, joined({rx16_packet, modem_status_started})}},
                                {},
                                {},
                                "\nreceived: C  -> more than 1 Frame\n"
                                "7E 0 2 81 1 7D . crc ok\n"
                                "7E 0 2 8A 6 6F . crc ok\n"
                                "\nFrame Type 81 not yet programmed\n\n" +
                                    decoded_modem_status_started,
                                0},
                    ReceiveCase{"TwentyBytesAreCountedAs14",
                                {{0, joined({at_response_my, transmit_status_success})}},
                                {},
                                {},
                                "\nreceived: 14  -> more than 1 Frame\n"
                                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                                "7E 0 7 8B 1 FF FE 0 0 0 76 . crc ok\n" +
                                    decoded_at_response_my + decoded_transmit_status_success,
                                0},
                    // The length is read from the wrong place, so both verdicts fail; the
                    // pass steps over the stray byte and finds the frame.
                    ReceiveCase{"StrayByteBeforeAFrameDoesNotHideIt",
                                {{0, joined({{0x00}, modem_status_started})}},
                                {},
                                {},
                                "\nNo Start Delimiter 0x7E"
                                "\nreceived: 7  -> more than 1 Frame\n"
                                "0 7E 0 2 . crc error\n"
                                "8A 6 6F . crc error\n" +
                                    decoded_modem_status_started,
                                0},
                    // The rest never comes; the frame is dumped and decoded from what the
                    // buffer holds.
                    ReceiveCase{"FrameCutShortIsIncomplete",
                                {{0, {0x7E, 0x00, 0x05, 0x88}}},
                                {},
                                {},
                                "\nreceived: 4  -> Frame incomplete\n"
                                "7E 0 5 88 0 0 0 0 0 . crc error\n"
                                "\nFrame Type 0x88 - AT Command Response\n"
                                "\nFrame ID    : 0 "
                                "\ncommand     : "
                                "\nstatus      : 0 - OK"
                                "\ndata        : "
                                "\n\n",
                                0},
                    ReceiveCase{"TwoBytesAreIncomplete",
                                {{0, {0x7E, 0x00}}},
                                {},
                                {},
                                "\nreceived: 2  -> Frame incomplete\n"
                                ". crc error\n"
                                "7E 0 . crc error\n"
                                "\nFrame Type 0 not yet programmed\n\n",
                                0},
                    ReceiveCase{"FailedStatusQueryDuringCollectionStillDispatches",
                                {{0, modem_status_head}, {50, modem_status_tail}},
                                {{Call::GetStatus, 3, false}},
                                {},
                                "\nreceived: 5  -> Frame incomplete\n"
                                "Error reading\n" +
                                    decoded_modem_status_started,
                                1},
                    ReceiveCase{"FailedReadCountsTheBytesItReportsAndStillDispatches",
                                {{0, modem_status_head}, {50, modem_status_tail}},
                                {{Call::Read, 1, true}},
                                {},
                                "\nreceived: 5  -> Frame incomplete\n"
                                "Error reading\n" +
                                    decoded_modem_status_started,
                                1},
                    // Nothing was received, so nothing of the earlier call is decoded.
                    ReceiveCase{"FailedReadWithoutBytesDecodesNothing",
                                {{0, at_response_my}},
                                {{Call::Read, 1, false}},
                                modem_status_started,
                                "\nreceived: 0 \n"
                                "Error reading\n",
                                9}),
    ReceiveCase::by_name);

class ReceiveLoopTest : public LinkTest {};

struct PollCase : Named<PollCase> {
    int mode;
    bool status_fails;
    std::string transcript;
    std::size_t polls;
};

class NoAnswer : public LinkTest, public testing::WithParamInterface<PollCase> {};

TEST_P(NoAnswer, PollsEveryTenTicksThenGivesUp) {
    const PollCase& c = GetParam();
    if (c.status_fails) {
        // Bytes wait, but the adapter cannot say so.
        scripted::arrive(0, at_response_my);
        scripted::fail(Call::GetStatus, FT_IO_ERROR);
    }

    EXPECT_EQ(visible(c.transcript), visible(read_answer(c.mode)));
    EXPECT_EQ(std::vector<Call>(c.polls, Call::GetStatus), scripted::calls());
    EXPECT_EQ(c.polls * 10, virtual_clock_now());
}

INSTANTIATE_TEST_SUITE_P(
    rs232_read, NoAnswer,
    testing::Values(PollCase{"Mode1WaitsSixSeconds", 1, false, " -> Keine Antwort\n", 600},
                    PollCase{"Mode0WaitsOneSecond", 0, false, "no data", 100},
                    PollCase{"AnyOtherModeWaitsOneSecond", 2, false, "no data", 100},
                    PollCase{"FailedStatusQueriesAreEmptyPolls", 1, true, " -> Keine Antwort\n",
                             600}),
    PollCase::by_name);

TEST_F(ReceiveLoopTest, FrameInTwoChunksIsCollectedWithAHundredTickWaitBetweenReads) {
    scripted::arrive(25, Bytes(at_response_my.begin(), at_response_my.begin() + 4));
    scripted::arrive(100, Bytes(at_response_my.begin() + 4, at_response_my.end()));

    EXPECT_EQ(visible("\nreceived: 9  -> Frame complete !\n"
                      "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                      decoded_at_response_my),
              visible(read_answer(1)));
    // Polls at 0, 10, 20 and 30; reads at 30 and 130.
    const std::vector<Call> expected = {Call::GetStatus, Call::GetStatus, Call::GetStatus,
                                        Call::GetStatus, Call::GetStatus, Call::Read,
                                        Call::GetStatus, Call::Read};
    EXPECT_EQ(expected, scripted::calls());
    EXPECT_EQ(130u, virtual_clock_now());
}

Bytes modem_status_frames(unsigned count) {
    Bytes out;
    for (unsigned i = 0; i < count; ++i) {
        out.insert(out.end(), modem_status_started.begin(), modem_status_started.end());
    }
    return out;
}

struct FullCase : Named<FullCase> {
    Bytes waiting;
    std::string transcript;
    std::size_t left_unread;
};

class BufferLimit : public LinkTest, public testing::WithParamInterface<FullCase> {};

TEST_P(BufferLimit, OneReadTakesWhatFitsAndOnlyMoreThan482BytesFillTheBuffer) {
    scripted::arrive(0, GetParam().waiting);

    EXPECT_EQ(visible(GetParam().transcript), visible(read_answer(1)));
    EXPECT_EQ(GetParam().left_unread, scripted::unread());
    EXPECT_EQ((std::vector<Call>{Call::GetStatus, Call::GetStatus, Call::Read}), scripted::calls());
}

std::string times(unsigned count, const std::string& text) {
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

const Bytes three_stray_bytes = {0x00, 0x00, 0x00};
const Bytes two_stray_bytes = {0x00, 0x00};

// The first frame's verdict comes twice when the collection stops before its
// length was taken: once after an empty dump, once after all bytes.
INSTANTIATE_TEST_SUITE_P(
    rs232_read, BufferLimit,
    testing::Values(FullCase{"Exactly482AreAnOrdinaryAnswer",
                             joined({modem_status_frames(80), two_stray_bytes}),
                             "\nreceived: 1E2  -> more than 1 Frame\n"
                             "7E 0 2 8A 6 6F . crc ok\n" +
                                 dump(joined({modem_status_frames(79), two_stray_bytes})) +
                                 ". crc ok\n" + times(80, decoded_modem_status_started),
                             0},
                    FullCase{"FourHundredEightyThreeFillTheBuffer",
                             joined({modem_status_frames(80), three_stray_bytes}),
                             "\rx-buffer full"
                             "\nreceived: 1E3  -> more than 1 Frame\n"
                             ". crc ok\n" +
                                 dump(joined({modem_status_frames(80), three_stray_bytes})) +
                                 ". crc ok\n" + times(80, decoded_modem_status_started),
                             0},
                    // 85 whole frames fit; the 86th has only its first two bytes inside.
                    FullCase{"SixHundredAreReadUpTo512", modem_status_frames(100),
                             "\rx-buffer full"
                             "\nreceived: 200  -> more than 1 Frame\n"
                             ". crc ok\n" +
                                 dump(joined({modem_status_frames(85), {0x7E, 0x00}})) +
                                 ". crc ok\n" + times(85, decoded_modem_status_started),
                             88}),
    FullCase::by_name);

// A frame of 259 bytes: 0x81 and 254 bytes of zeros.
Bytes longest_rx16_packet() {
    Bytes frame(259, 0x00);
    frame[0] = 0x7E; // start delimiter
    frame[2] = 0xFF; // length
    frame[3] = 0x81; // RX Packet, 16-bit address
    frame[258] = 0x7E;
    return frame;
}

TEST_F(ReceiveLoopTest, FramePastTheEndOfTheBufferIsNeitherCheckedNorDecoded) {
    const Bytes first = longest_rx16_packet();
    Bytes second(259, 0x00);
    std::copy(modem_status_head.begin(), modem_status_head.end(), second.begin());
    second[2] = 0xFF;   // length
    second[258] = 0x6F; // checksum
    scripted::arrive(0, Bytes(first.begin(), first.begin() + 3));
    scripted::arrive(50, joined({Bytes(first.begin() + 3, first.end()), second}));

    // The second frame starts at 259, and 253 of its bytes fit.
    EXPECT_EQ(visible("\rx-buffer full"
                      "\nreceived: 200  -> more than 1 Frame\n" +
                      dump(first) + ". crc ok\n" +
                      dump(Bytes(second.begin(), second.begin() + 253)) +
                      ". crc not checked\n"
                      "\nFrame Type 81 not yet programmed\n\n"),
              visible(read_answer(1)));
    EXPECT_EQ(6u, scripted::unread());
}

TEST_F(ReceiveLoopTest, FrameArrivingAfterTheReadStaysQueuedForTheNextDrain) {
    scripted::arrive(25, at_response_my);
    scripted::arrive(35, modem_status_started);

    EXPECT_EQ(visible("\nreceived: 9  -> Frame complete !\n"
                      "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                      decoded_at_response_my),
              visible(read_answer(1)));
    EXPECT_EQ(modem_status_started.size(), scripted::unread());

    // Until the operator's next word.
    delay_ms(100);
    std::uint32_t drained = 0;
    EXPECT_EQ(visible("6 Bytes in Buffer : 7E 0 2 8A 6 6F \n"),
              visible(captured([&] { drained = flush_rx_buffer(); })));
    EXPECT_EQ(6u, drained);
    EXPECT_EQ(0u, scripted::unread());
}

TEST_F(ReceiveLoopTest, DrainStopsWhenTheBufferIsFullAndTheNextDrainShowsTheRest) {
    const Bytes waiting = modem_status_frames(100);
    scripted::arrive(0, waiting);

    std::uint32_t drained = 0;
    EXPECT_EQ(visible("512 Bytes in Buffer : " +
                      dump(Bytes(waiting.begin(), waiting.begin() + 512)) + "\n"),
              visible(captured([&] { drained = flush_rx_buffer(); })));
    EXPECT_EQ(512u, drained);
    EXPECT_EQ(88u, scripted::unread());

    EXPECT_EQ(
        visible("88 Bytes in Buffer : " + dump(Bytes(waiting.begin() + 512, waiting.end())) + "\n"),
        visible(captured([&] { drained = flush_rx_buffer(); })));
    EXPECT_EQ(88u, drained);
    EXPECT_EQ(0u, scripted::unread());
}

} // namespace
