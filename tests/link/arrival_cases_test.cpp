// The receive loop over arrival patterns that used to go wrong: pauses inside
// a frame, other frames before a request's answer, and more waiting than the
// receive buffer holds. Each case is what the adapter hands over and when,
// and what the operator must see.
#include "link_fixture.h"
#include "named.h"

#include <algorithm>
#include <vector>

namespace {

struct Arrival {
    std::uint32_t at;
    Bytes bytes;
};

constexpr int drain = -1;
constexpr AwaitedAnswer nothing_awaited = {0, 0};

struct ArrivalCase : Named<ArrivalCase> {
    int mode; // drain, or the read's mode
    AwaitedAnswer awaited;
    std::vector<Arrival> arrivals;
    std::string transcript;
    std::uint32_t ends_at;
    std::size_t left_unread;
};

// A read awaiting the answer to a request, as the request builders leave it.
ArrivalCase request(const char* name, AwaitedAnswer awaited, std::vector<Arrival> arrivals,
                    std::string transcript, std::uint32_t ends_at, std::size_t left_unread = 0) {
    return {{name}, 1, awaited, std::move(arrivals), std::move(transcript), ends_at, left_unread};
}

// The operator's `+`, or a drain before a word.
ArrivalCase looking(const char* name, int mode, std::vector<Arrival> arrivals,
                    std::string transcript, std::uint32_t ends_at, std::size_t left_unread = 0) {
    return {{name},  mode,       nothing_awaited, std::move(arrivals), std::move(transcript),
            ends_at, left_unread};
}

class Arrivals : public LinkTest, public testing::WithParamInterface<ArrivalCase> {};

TEST_P(Arrivals, ShowTheOperatorEveryFrameAndTheAnswer) {
    const ArrivalCase& c = GetParam();
    for (const Arrival& arrival : c.arrivals) {
        scripted::arrive(arrival.at, arrival.bytes);
    }
    awaited_answer = c.awaited;

    EXPECT_EQ(visible(c.transcript), visible(captured([&c] {
                  if (c.mode == drain) {
                      flush_rx_buffer();
                  } else {
                      rs232_read(c.mode);
                  }
              })));
    EXPECT_EQ(c.ends_at, virtual_clock_now());
    EXPECT_EQ(c.left_unread, scripted::unread());
}

Bytes with_checksum(Bytes frame, std::uint8_t checksum) {
    frame.back() = checksum;
    return frame;
}

Bytes from(const Bytes& bytes, std::size_t offset) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
}

Bytes part(const Bytes& bytes, std::size_t offset, std::size_t count) {
    return prefix(from(bytes, offset), count);
}

const std::string no_answer = " -> Keine Antwort\n";

const std::string decoded_receive_packet_hello = "\nFrame Type 0x90 - ZigBee Receive Packet\n"
                                                 "\nFrame ID    : 90 "
                                                 "\nSource64bit : 0 13 A2 0 40 52 2B AA "
                                                 "\nSource16Bit : 7D 84 "
                                                 "\nRx-Options  : 1 - Packet Acknowledged"
                                                 "\nRx-Data     : 48 65 6C 6C 6F "
                                                 "\n\n";

// One frame alone in a read, with its verdict and its decoder's lines.
std::string alone(const Bytes& frame, const std::string& verdict, const std::string& decoded) {
    char count[64];
    std::snprintf(count, sizeof count, "\nreceived: %zX  -> Frame complete !\n", frame.size());
    return count + dump(frame) + verdict + "\n" + decoded;
}

const std::string my_alone = alone(at_response_my, ". crc ok", decoded_at_response_my);
const std::string modem_alone =
    alone(modem_status_started, ". crc ok", decoded_modem_status_started);
const std::string hello_alone =
    alone(receive_packet_hello, ". crc ok", decoded_receive_packet_hello);
const std::string status_alone =
    alone(transmit_status_success, ". crc ok", decoded_transmit_status_success);

const std::string modem_then_my = "\nreceived: F  -> more than 1 Frame\n"
                                  "7E 0 2 8A 6 6F . crc ok\n"
                                  "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                                  decoded_modem_status_started + decoded_at_response_my;

INSTANTIATE_TEST_SUITE_P(
    PauseInsideAFrame, Arrivals,
    testing::Values(
        request("AnswerIn6And3Bytes60TicksApart", {0x88, 1},
                {{0, prefix(at_response_my, 6)}, {60, from(at_response_my, 6)}}, my_alone, 60),
        looking("FrameIn2And5And5And5And4Bytes100TicksApart", 0,
                {{0, part(receive_packet_hello, 0, 2)},
                 {100, part(receive_packet_hello, 2, 5)},
                 {200, part(receive_packet_hello, 7, 5)},
                 {300, part(receive_packet_hello, 12, 5)},
                 {400, from(receive_packet_hello, 17)}},
                hello_alone, 400),
        request("SecondFrameWhoseRestComes60TicksAfterItsFirstTwoBytes", {0x88, 1},
                {{0, joined({modem_status_started, prefix(at_response_my, 2)})},
                 {60, from(at_response_my, 2)}},
                modem_then_my, 60),
        // Past the pause the frame is given up; its rest waits for the next word.
        looking("PauseLongerThan100TicksCutsTheFrame", 0,
                {{0, prefix(at_response_my, 4)}, {120, from(at_response_my, 4)}},
                "\nreceived: 4  -> Frame incomplete\n"
                "7E 0 5 88 . crc not checked\n",
                100, 5),
        looking("DrainWaitsOutAPauseInsideAFrame", drain,
                {{0, prefix(modem_status_started, 3)}, {60, from(modem_status_started, 3)}},
                "6 Bytes in Buffer : 7E 0 2 8A 6 6F \n", 60),
        // Between frames the drain ends at once: the next frame is the word's.
        looking("DrainEndsAtOnceBetweenFrames", drain,
                {{0, modem_status_started}, {10, at_response_my}},
                "6 Bytes in Buffer : 7E 0 2 8A 6 6F \n", 0, 9)),
    ArrivalCase::by_name);

// After frames shown, the wait for the answer polls on in steps of 10 ticks
// (the scripted adapter cannot block), so it ends up to a step late.
INSTANTIATE_TEST_SUITE_P(
    AnswerMatching, Arrivals,
    testing::Values(
        // The router's echo comes first; the Transmit Status four seconds later.
        request("EchoThenTheTransmitStatus", {0x8B, 1},
                {{20, receive_packet_hello}, {4000, transmit_status_success}},
                hello_alone + status_alone, 4002),
        request("UnaskedFrameAndAnswerInOneRead", {0x88, 1},
                {{0, joined({modem_status_started, at_response_my})}}, modem_then_my, 0),
        request("AnswerWithAnotherFrameIdIsShownButNotTaken", {0x88, 2}, {{10, at_response_my}},
                my_alone + no_answer, 6002),
        request("AnswerOfAnotherTypeWithTheFrameIdIsShownButNotTaken", {0x97, 1},
                {{10, transmit_status_success}}, status_alone + no_answer, 6002),
        request("OnlyUnaskedFramesCome", {0x88, 1},
                {{0, modem_status_started}, {3000, receive_packet_hello}},
                modem_alone + hello_alone + no_answer, 6004),
        request("AnswerFailingItsChecksumEndsTheWait", {0x8B, 1},
                {{0, modem_status_started},
                 {100, with_checksum(transmit_status_success, 0x77)},
                 {200, modem_status_started}},
                modem_alone + alone(with_checksum(transmit_status_success, 0x77), ". crc error",
                                    decoded_transmit_status_success),
                102, 6),
        request("FrameBehindTheAnswerStaysQueued", {0x88, 1},
                {{0, modem_status_started}, {50, at_response_my}, {60, modem_status_started}},
                modem_alone + my_alone, 52, 6),
        // `+` takes the first frame, as before.
        looking("PollTakesTheFirstFrame", 0,
                {{0, receive_packet_hello}, {50, transmit_status_success}}, hello_alone, 0, 11)),
    ArrivalCase::by_name);

Bytes times(unsigned count, const Bytes& frame) {
    Bytes out;
    for (unsigned i = 0; i < count; ++i) {
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

std::string repeated(unsigned count, const std::string& text) {
    std::string out;
    for (unsigned i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// The longest frame (0x81, 254 zeros) twice, back to back, 5 bytes every 20
// ticks, so that a frame is always arriving: as the drain's second runs out,
// the first lacks 4 bytes.
Bytes longest_frame() {
    Bytes frame(259, 0x00);
    frame[0] = 0x7E;
    frame[2] = 0xFF;
    frame[3] = 0x81;
    frame[258] = 0x7E; // 0xFF - 0x81
    return frame;
}

std::vector<Arrival> steady_frames_past_a_second() {
    const Bytes stream = joined({longest_frame(), longest_frame()});
    std::vector<Arrival> arrivals;
    for (std::size_t at = 0; at < stream.size(); at += 5) {
        const auto end = std::min(stream.size(), at + 5);
        arrivals.push_back({static_cast<std::uint32_t>(at / 5 * 20),
                            Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                                  stream.begin() + static_cast<std::ptrdiff_t>(end))});
    }
    return arrivals;
}

// The drain's budget ends it, but not inside a frame: the frame then arriving
// is completed, and what follows it waits for the next word.
INSTANTIATE_TEST_SUITE_P(
    Budget, Arrivals,
    testing::Values(looking("DrainCompletesTheFrameItsBudgetEndsIn", drain,
                            steady_frames_past_a_second(),
                            "259 Bytes in Buffer : " + dump(longest_frame()) + "\n", 1020, 259)),
    ArrivalCase::by_name);

// A read of `count` copies of one frame, then their decoders' lines; after
// "x-buffer full" when the buffer filled.
std::string copies(bool full, unsigned count, const Bytes& frame, const std::string& decoded) {
    char line[64];
    std::snprintf(line, sizeof line, "\nreceived: %zX  -> more than 1 Frame\n",
                  count * frame.size());
    return std::string(full ? "\rx-buffer full" : "") + line +
           repeated(count, dump(frame) + ". crc ok\n") + repeated(count, decoded);
}

// 24 frames of 21 bytes fit before the buffer-full mark; the 25th is cut at
// the end of the room and completed after.
INSTANTIATE_TEST_SUITE_P(
    FullBuffer, Arrivals,
    testing::Values(
        looking("SixtyFramesWaitingForAPoll", 0, {{0, times(60, receive_packet_hello)}},
                copies(true, 24, receive_packet_hello, decoded_receive_packet_hello) +
                    copies(true, 24, receive_packet_hello, decoded_receive_packet_hello) +
                    copies(false, 12, receive_packet_hello, decoded_receive_packet_hello),
                0),
        request("AnswerBehindAHundredFrames", {0x88, 1},
                {{0, joined({times(100, modem_status_started), at_response_my})}},
                copies(true, 85, modem_status_started, decoded_modem_status_started) +
                    "\nreceived: 63  -> more than 1 Frame\n" +
                    repeated(15, "7E 0 2 8A 6 6F . crc ok\n") +
                    "7E 0 5 88 1 4D 59 0 D0 . crc ok\n" +
                    repeated(15, decoded_modem_status_started) + decoded_at_response_my,
                0)),
    ArrivalCase::by_name);

struct WrittenCase : Named<WrittenCase> {
    Bytes request;
    AwaitedAnswer awaited;
};

class Written : public LinkTest, public testing::WithParamInterface<WrittenCase> {};

TEST_P(Written, RequestSetsTheAnswerItsReadAwaits) {
    Bytes frame = GetParam().request;
    awaited_answer = {0x88, 0x33}; // an earlier request's
    captured([&frame] { rs232_api_write(frame.data()); });

    EXPECT_EQ(GetParam().awaited.type, awaited_answer.type);
    if (awaited_answer.type != 0) {
        EXPECT_EQ(GetParam().awaited.frame_id, awaited_answer.frame_id);
    }
}

// Create Source Route (0x21) gets no answer.
INSTANTIATE_TEST_SUITE_P(
    rs232_api_write, Written,
    testing::Values(WrittenCase{{"LocalAtCommand"}, at_command_ap, {0x88, 1}},
                    WrittenCase{{"TransmitRequest"}, transmit_request_hi_broadcast, {0x8B, 2}},
                    WrittenCase{{"RemoteAtCommand"}, remote_command_d0_coordinator, {0x97, 3}},
                    WrittenCase{{"RequestWithoutAnswer"}, framed({0x21, 0x07}), nothing_awaited}),
    WrittenCase::by_name);

// Nothing was sent, so the read that follows takes the first frame.
TEST_F(LinkTest, FailedWriteAwaitsNothing) {
    Bytes frame = at_command_ap;
    awaited_answer = {0x88, 0x33};
    scripted::fail(scripted::Call::Write, FT_IO_ERROR);
    captured([&frame] { rs232_api_write(frame.data()); });

    EXPECT_EQ(0, awaited_answer.type);
}

} // namespace
