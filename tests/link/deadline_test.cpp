// Every collection and drain ends on its own, whatever the adapter does: at
// its budget (6 s for an answer, 1 s otherwise), a frame then arriving given
// the time its rest takes on the line and a frame gap more, or after three
// reads in a row that gave no byte while bytes were reported. On the virtual
// clock the time a call took is exact.
#include "link_fixture.h"

#include <functional>
#include <vector>

namespace {

using scripted::Call;

struct HangCase {
    const char* name;
    std::function<void()> adapter;
    std::function<void()> call;
    std::uint32_t at_least_ms; // it must not end sooner: the budget, not the data, ends it
    std::uint32_t at_most_ms;  // virtual time the call may take
    unsigned at_most_reads;    // reads it may make
};

void PrintTo(const HangCase& c, std::ostream* os) {
    *os << c.name;
}

// Bytes closer together than the silence that ends a collection.
constexpr std::uint32_t spacing = 25;

// One noise byte every 25 ms for a minute: each read gets a byte, no frame
// ever completes, and the buffer would take 12 s to fill.
void trickle() {
    for (std::uint32_t at = 0; at < 60000; at += spacing) {
        scripted::arrive(at, {0x55});
    }
}

// The head of the longest frame, then its rest a byte at a time, too slowly
// to complete within the answer's 6 s: 15 bytes short at its end, which the
// line brings in 16 ms, and it is given that and the frame gap of 100 ms.
void endless_frame() {
    scripted::arrive(0, {0x7E, 0x00, 0xFF, 0x88});
    for (std::uint32_t at = spacing; at < 60000; at += spacing) {
        scripted::arrive(at, {0x00});
    }
}

// Unasked frames, one every 25 ms for a minute, none of them the answer.
void stream_of_frames() {
    for (std::uint32_t at = 0; at < 60000; at += spacing) {
        scripted::arrive(at, modem_status_started);
    }
}

constexpr std::uint32_t endless_frame_grace = 16 + 100;
constexpr std::uint32_t drain_frame_grace = 224 + 100;

void drain() {
    flush_rx_buffer();
}
void await_answer() {
    rs232_read(1);
}
void await_a_requests_answer() {
    awaited_answer = {0x88, 1};
    rs232_read(1);
}
void look_for_data() {
    rs232_read(0);
}

const HangCase hang_cases[] = {
    // The poll phase sees bytes at once; three empty reads end it.
    {"BytesReportedButNeverHandedOverInTheDrain", [] { scripted::overreport(0, 7); }, drain, 0, 300,
     3},
    {"BytesReportedButNeverHandedOverAwaitingAnAnswer", [] { scripted::overreport(0, 7); },
     await_answer, 0, 300, 3},
    {"BytesReportedButNeverHandedOverLookingForData", [] { scripted::overreport(0, 7); },
     look_for_data, 0, 300, 3},
    // Some bytes come, then the adapter keeps reporting more that never do.
    {"PhantomBytesAfterAPartialFrame",
     [] {
         scripted::arrive(0, {0x7E, 0x00, 0x05, 0x88});
         scripted::overreport(0, 3);
     },
     await_answer, 0, 400, 4},
    // A drain waits only for a frame still arriving: at its budget 44 bytes
    // of this one are in, and it is given the 215 it lacks, 224 ms of line,
    // and the frame gap more.
    {"AFrameThatNeverCompletesInTheDrain", endless_frame, drain, 1000 + drain_frame_grace,
     1000 + drain_frame_grace + spacing, (1000 + drain_frame_grace) / spacing + 2},
    {"NoiseTricklingForeverAwaitingAnAnswer", trickle, await_answer, 6000, 6000 + spacing,
     6000 / spacing + 2},
    {"NoiseTricklingForeverLookingForData", trickle, look_for_data, 1000, 1000 + spacing,
     1000 / spacing + 2},
    {"AFrameThatNeverCompletesAwaitingAnAnswer", endless_frame, await_answer,
     6000 + endless_frame_grace, 6000 + endless_frame_grace + spacing,
     (6000 + endless_frame_grace) / spacing + 2},
    // Other frames do not stretch the wait for a request's answer.
    {"NoiseTricklingForeverAwaitingARequestsAnswer", trickle, await_a_requests_answer, 6000,
     6000 + spacing, 6000 / spacing + 2},
    {"FramesStreamingForeverAwaitingARequestsAnswer", stream_of_frames, await_a_requests_answer,
     6000, 6000 + spacing, 6000 / spacing + 2},
    {"AFrameThatNeverCompletesAwaitingARequestsAnswer", endless_frame, await_a_requests_answer,
     6000 + endless_frame_grace, 6000 + endless_frame_grace + spacing,
     (6000 + endless_frame_grace) / spacing + 2},
};

class Deadline : public LinkTest, public testing::WithParamInterface<HangCase> {};

TEST_P(Deadline, EndsTheWaitWithinItsBudget) {
    const HangCase& c = GetParam();
    c.adapter();
    captured(c.call);
    EXPECT_GE(virtual_clock_now(), c.at_least_ms);
    EXPECT_LE(virtual_clock_now(), c.at_most_ms);
    EXPECT_LE(scripted::count(Call::Read), c.at_most_reads);
}

INSTANTIATE_TEST_SUITE_P(Waits, Deadline, testing::ValuesIn(hang_cases),
                         [](const testing::TestParamInfo<HangCase>& info) {
                             return std::string(info.param.name);
                         });

// The budget cuts a drain short, not the bytes: what was not drained stays
// queued for the next drain or read.
TEST_F(LinkTest, ADrainCutByItsBudgetLeavesTheRestQueued) {
    endless_frame();
    captured(drain);
    EXPECT_GT(scripted::unread(), 0u);
    const std::size_t before = scripted::unread();
    virtual_clock_set(virtual_clock_now() + spacing);
    captured(drain);
    EXPECT_LT(scripted::unread(), before);
}

} // namespace
