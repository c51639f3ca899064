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

    ReceiveCase failing(Call call, unsigned nth, bool reports_bytes) const {
        ReceiveCase c = *this;
        c.failures.push_back({call, nth, reports_bytes});
        return c;
    }
    ReceiveCase over(Bytes earlier) const {
        ReceiveCase c = *this;
        c.stale = std::move(earlier);
        return c;
    }
    ReceiveCase leaving_unread(std::size_t count) const {
        ReceiveCase c = *this;
        c.left_unread = count;
        return c;
    }
};

// Bytes that arrive in chunks, each at its tick, and the transcript they give.
ReceiveCase arriving(const char* name, std::vector<Arrival> arrivals, std::string transcript) {
    ReceiveCase c{};
    c.name = name;
    c.arrivals = std::move(arrivals);
    c.transcript = std::move(transcript);
    return c;
}

// Bytes that all wait at once.
ReceiveCase waiting(const char* name, Bytes bytes, std::string transcript) {
    return arriving(name, {{0, std::move(bytes)}}, std::move(transcript));
}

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
    testing::Values(
        waiting("OneCompleteFrame", at_response_my,
                "\nreceived: 9  -> Frame complete !\n"
                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                    decoded_at_response_my),
        waiting("AtResponseThenModemStatusWithBothVerdictsAndBothDecoders",
                joined({at_response_my, modem_status_started}),
                "\nreceived: F  -> more than 1 Frame\n"
                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                "7E 0 2 8A 6 6F . crc ok\n" +
                    decoded_at_response_my + decoded_modem_status_started),
        // Frame three's bad checksum shows on its own line.
        waiting("ThreeFramesGetALineAndAVerdictEach",
                joined({at_response_my, modem_status_started,
                        with_checksum(transmit_status_success, 0x77)}),
                "\nreceived: 1A  -> more than 1 Frame\n"
                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                "7E 0 2 8A 6 6F . crc ok\n"
                "7E 0 7 8B 1 FF FE 0 0 0 77 . crc error\n" +
                    decoded_at_response_my + decoded_modem_status_started +
                    decoded_transmit_status_success),
        waiting("ChecksumErrorIsStillDecoded", with_checksum(at_response_my, 0xD1),
                "\nreceived: 9  -> Frame complete !\n"
                "7E 0 5 88 1 4D 59 0 D1 . crc error\n" +
                    decoded_at_response_my),
        waiting("UnknownTypeIsNotYetProgrammedAndThePassGoesOn",
                joined({rx16_packet, modem_status_started}),
                "\nreceived: C  -> more than 1 Frame\n"
                "7E 0 2 81 1 7D . crc ok\n"
                "7E 0 2 8A 6 6F . crc ok\n"
                "\nFrame Type 81 not yet programmed\n\n" +
                    decoded_modem_status_started),
        waiting("TwentyBytesAreCountedAs14", joined({at_response_my, transmit_status_success}),
                "\nreceived: 14  -> more than 1 Frame\n"
                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                "7E 0 7 8B 1 FF FE 0 0 0 76 . crc ok\n" +
                    decoded_at_response_my + decoded_transmit_status_success),
        // The frame is judged from its own delimiter, and the count line
        // speaks of it.
        waiting("StrayByteBeforeAFrameIsNotAFrame", joined({{0x00}, modem_status_started}),
                "\nNo Start Delimiter 0x7E"
                "\nreceived: 7  -> Frame complete !\n"
                "0 . not a frame\n"
                "7E 0 2 8A 6 6F . crc ok\n" +
                    decoded_modem_status_started),
        // Read from the buffer's byte 2, the length would be 0x7E + 4 and
        // the dump would run on into the earlier answer.
        waiting("TwoStrayBytesDoNotStretchTheDumpOverEarlierBytes",
                joined({{0x00, 0x00}, at_response_my}),
                "\nNo Start Delimiter 0x7E"
                "\nreceived: B  -> Frame complete !\n"
                "0 0 . not a frame\n"
                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                    decoded_at_response_my)
            .over(Bytes(rs232_in_size, 0x55)),
        // A delimiter whose high length byte is not 0 starts no frame.
        waiting("DelimiterNotFollowedByZeroIsNotAFrame",
                joined({{0x7E, 0x7E}, modem_status_started}),
                "\nreceived: 8  -> Frame complete !\n"
                "7E 7E . not a frame\n"
                "7E 0 2 8A 6 6F . crc ok\n" +
                    decoded_modem_status_started),
        waiting("NoiseBetweenFramesIsNamed",
                joined({at_response_my, {0x13, 0x11}, modem_status_started}),
                "\nreceived: 11  -> more than 1 Frame\n"
                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                "13 11 . not a frame\n"
                "7E 0 2 8A 6 6F . crc ok\n" +
                    decoded_at_response_my + decoded_modem_status_started),
        waiting("OnlyNoiseClaimsNoFrame", {0x00, 0x13, 0x11},
                "\nNo Start Delimiter 0x7E"
                "\nreceived: 3 \n"
                "0 13 11 . not a frame\n"),
        // The rest never comes: what came is shown, nothing of an earlier
        // answer is, and nothing is decoded.
        waiting("FrameCutShortIsShownUncheckedAndNotDecoded", {0x7E, 0x00, 0x05, 0x88},
                "\nreceived: 4  -> Frame incomplete\n"
                "7E 0 5 88 . crc not checked\n")
            .over(transmit_status_success),
        waiting("TwoBytesAreIncomplete", {0x7E, 0x00},
                "\nreceived: 2  -> Frame incomplete\n"
                "7E 0 . crc not checked\n"),
        waiting("SecondFrameWhoseRestNeverComesIsNotDecoded",
                joined({at_response_my, modem_status_head}),
                "\nreceived: E  -> more than 1 Frame\n"
                "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                "7E 0 2 8A 6 . crc not checked\n" +
                    decoded_at_response_my),
        // Only what the cut frame lacks is read; the frame behind it
        // stays queued.
        arriving("SecondFrameCutBetweenReadsIsAwaited",
                 {{0, joined({at_response_my, modem_status_head})},
                  {16, joined({modem_status_tail, transmit_status_success})}},
                 "\nreceived: F  -> more than 1 Frame\n"
                 "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                 "7E 0 2 8A 6 6F . crc ok\n" +
                     decoded_at_response_my + decoded_modem_status_started)
            .leaving_unread(11),
        arriving("SecondFrameCutAfterItsDelimiterIsAwaited",
                 {{0, joined({at_response_my, {0x7E}})},
                  {16, joined({Bytes(modem_status_started.begin() + 1, modem_status_started.end()),
                               transmit_status_success})}},
                 "\nreceived: F  -> more than 1 Frame\n"
                 "7E 0 5 88 1 4D 59 0 D0 . crc ok\n"
                 "7E 0 2 8A 6 6F . crc ok\n" +
                     decoded_at_response_my + decoded_modem_status_started)
            .leaving_unread(11),
        arriving("StrayByteThenTheAnswerInALaterRead", {{0, {0x00}}, {16, at_response_my}},
                 "\nNo Start Delimiter 0x7E"
                 "\nreceived: A  -> Frame complete !\n"
                 "0 . not a frame\n"
                 "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                     decoded_at_response_my),
        arriving("FailedStatusQueryDuringCollectionDecodesOnlyWholeFrames",
                 {{0, modem_status_head}, {16, modem_status_tail}},
                 "\nreceived: 5  -> Frame incomplete\n"
                 "Error reading\n")
            .failing(Call::GetStatus, 3, false)
            .leaving_unread(1),
        arriving("FailedReadCountsTheBytesItReportsAndStillDispatches",
                 {{0, joined({at_response_my, modem_status_head})}, {16, modem_status_tail}},
                 "\nreceived: E  -> more than 1 Frame\n"
                 "Error reading\n" +
                     decoded_at_response_my)
            .failing(Call::Read, 1, true)
            .leaving_unread(1),
        // Nothing was received, so nothing of the earlier call is judged or
        // decoded.
        waiting("FailedReadWithoutBytesDecodesNothing", at_response_my,
                "\nreceived: 0 \n"
                "Error reading\n")
            .failing(Call::Read, 1, false)
            .over(modem_status_started)
            .leaving_unread(9)),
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

struct RestCase : Named<RestCase> {
    std::uint32_t rest_at;
    std::string transcript;
    std::uint32_t ends_at;
    std::size_t left_unread;
};

class FrameRest : public LinkTest, public testing::WithParamInterface<RestCase> {};

// The head is read at the poll of tick 30; the rest is taken at the first
// look (every 4 ticks) that finds it, unless a pause of 100 ticks inside the
// frame ends the collection.
TEST_P(FrameRest, IsTakenAsItArrivesUntilAPauseEndsTheCollection) {
    scripted::arrive(25, Bytes(at_response_my.begin(), at_response_my.begin() + 4));
    scripted::arrive(GetParam().rest_at, Bytes(at_response_my.begin() + 4, at_response_my.end()));

    EXPECT_EQ(visible(GetParam().transcript), visible(read_answer(1)));
    EXPECT_EQ(GetParam().ends_at, virtual_clock_now());
    EXPECT_EQ(GetParam().left_unread, scripted::unread());
}

const std::string whole_at_response_my = "\nreceived: 9  -> Frame complete !\n"
                                         "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                                         decoded_at_response_my;

INSTANTIATE_TEST_SUITE_P(
    rs232_read, FrameRest,
    testing::Values(RestCase{"OneLatencyPeriodLater", 46, whole_at_response_my, 46, 0},
                    RestCase{"AfterTwoLatencyPeriods", 63, whole_at_response_my, 66, 0},
                    RestCase{"AtTheLastLookOfThePause", 130, whole_at_response_my, 130, 0},
                    RestCase{"AfterThePause", 131,
                             "\nreceived: 4  -> Frame incomplete\n"
                             "7E 0 5 88 . crc not checked\n",
                             130, 5}),
    RestCase::by_name);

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
    // The count that ended the poll is the one the read takes.
    EXPECT_EQ((std::vector<Call>{Call::GetStatus, Call::Read}), scripted::calls());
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

const std::string modem_status_line = "7E 0 2 8A 6 6F . crc ok\n";

INSTANTIATE_TEST_SUITE_P(
    rs232_read, BufferLimit,
    testing::Values(FullCase{"Exactly482AreAnOrdinaryAnswer",
                             joined({modem_status_frames(80), two_stray_bytes}),
                             "\nreceived: 1E2  -> more than 1 Frame\n" +
                                 times(80, modem_status_line) + "0 0 . not a frame\n" +
                                 times(80, decoded_modem_status_started),
                             0},
                    FullCase{"FourHundredEightyThreeFillTheBuffer",
                             joined({modem_status_frames(80), three_stray_bytes}),
                             "\rx-buffer full"
                             "\nreceived: 1E3  -> more than 1 Frame\n" +
                                 times(80, modem_status_line) + "0 0 0 . not a frame\n" +
                                 times(80, decoded_modem_status_started),
                             0}),
    FullCase::by_name);

// 85 whole frames fit; the 86th has only its first two bytes inside. They are
// shown, and the 86th is completed with the 14 behind it in the same call.
TEST_F(ReceiveLoopTest, FullBufferShowsItsFramesAndTheCallTakesTheRest) {
    scripted::arrive(0, modem_status_frames(100));

    EXPECT_EQ(visible("\rx-buffer full"
                      "\nreceived: 1FE  -> more than 1 Frame\n" +
                      times(85, modem_status_line) + times(85, decoded_modem_status_started) +
                      "\nreceived: 5A  -> more than 1 Frame\n" + times(15, modem_status_line) +
                      times(15, decoded_modem_status_started)),
              visible(read_answer(1)));
    EXPECT_EQ(0u, scripted::unread());
    EXPECT_EQ("no data", read_answer(0));
}

// A frame of 259 bytes: 0x81 and 254 bytes of zeros.
Bytes longest_rx16_packet() {
    Bytes frame(259, 0x00);
    frame[0] = 0x7E; // start delimiter
    frame[2] = 0xFF; // length
    frame[3] = 0x81; // RX Packet, 16-bit address
    frame[258] = 0x7E;
    return frame;
}

TEST_F(ReceiveLoopTest, FrameCutAtTheEndOfTheRoomIsCompletedAtTheBuffersStart) {
    const Bytes first = longest_rx16_packet();
    Bytes second(259, 0x00);
    std::copy(modem_status_head.begin(), modem_status_head.end(), second.begin());
    second[2] = 0xFF;   // length
    second[258] = 0x6F; // checksum
    scripted::arrive(0, Bytes(first.begin(), first.begin() + 3));
    scripted::arrive(16, joined({Bytes(first.begin() + 3, first.end()), second}));

    // The second frame starts at 259, and 253 of its bytes fit.
    EXPECT_EQ(visible("\rx-buffer full"
                      "\nreceived: 103  -> Frame complete !\n" +
                      dump(first) +
                      ". crc ok\n"
                      "\nFrame Type 81 not yet programmed\n\n"
                      "\nreceived: 103  -> Frame complete !\n" +
                      dump(second) + ". crc ok\n" + decoded_modem_status_started),
              visible(read_answer(1)));
    EXPECT_EQ(0u, scripted::unread());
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

TEST_F(ReceiveLoopTest, DrainSaysWhenTheBufferIsFullAndTheNextDrainShowsTheRest) {
    const Bytes waiting = modem_status_frames(100);
    scripted::arrive(0, waiting);

    std::uint32_t drained = 0;
    EXPECT_EQ(
        visible("512 Bytes in Buffer : " + dump(Bytes(waiting.begin(), waiting.begin() + 510)) +
                "\n"
                "7E 0 . crc not checked\n"),
        visible(captured([&] { drained = flush_rx_buffer(); })));
    EXPECT_EQ(512u, drained);
    EXPECT_EQ(88u, scripted::unread());

    EXPECT_EQ(
        visible("88 Bytes in Buffer : " + dump(Bytes(waiting.begin() + 512, waiting.end())) + "\n"),
        visible(captured([&] { drained = flush_rx_buffer(); })));
    EXPECT_EQ(88u, drained);
    EXPECT_EQ(0u, scripted::unread());
}

struct DrainCase : Named<DrainCase> {
    std::vector<Arrival> arrivals;
    std::string transcript;
};

class Drain : public LinkTest, public testing::WithParamInterface<DrainCase> {};

TEST_P(Drain, ShowsEveryByteOnceAndSetsApartAFrameItCouldNotTakeWhole) {
    std::size_t arrived = 0;
    for (const Arrival& arrival : GetParam().arrivals) {
        scripted::arrive(arrival.at, arrival.bytes);
        arrived += arrival.bytes.size();
    }
    std::uint32_t drained = 0;

    EXPECT_EQ(visible(GetParam().transcript),
              visible(captured([&] { drained = flush_rx_buffer(); })));
    EXPECT_EQ(arrived, drained);
}

// A drain judges nothing: bytes that start no frame stay on its line.
INSTANTIATE_TEST_SUITE_P(
    flush_rx_buffer, Drain,
    testing::Values(DrainCase{"FrameInTwoChunksIsDrainedWhole",
                              {{0, modem_status_head}, {16, modem_status_tail}},
                              "6 Bytes in Buffer : 7E 0 2 8A 6 6F \n"},
                    DrainCase{"NoiseStaysOnTheLine",
                              {{0, joined({{0x00}, modem_status_started, {0x13}})}},
                              "8 Bytes in Buffer : 0 7E 0 2 8A 6 6F 13 \n"},
                    DrainCase{"FrameWhoseRestNeverComesGetsALineOfItsOwn",
                              {{0, joined({modem_status_started, modem_status_head})}},
                              "11 Bytes in Buffer : 7E 0 2 8A 6 6F \n"
                              "7E 0 2 8A 6 . crc not checked\n"},
                    DrainCase{"OnlyACutFrameStaysOnTheDrainLine",
                              {{0, modem_status_head}},
                              "5 Bytes in Buffer : 7E 0 2 8A 6 . crc not checked\n"}),
    DrainCase::by_name);

} // namespace
