// The operator's request and answer link on the scripted adapter: answers
// matched by type and frame ID with several requests in flight, frames that
// answer nothing handed over as unsolicited, deadlines on the virtual clock,
// API mode 2, and an adapter that fails.
#include "api_escape.h"
#include "frame_table.h"
#include "ftdi.h"
#include "hex.h"
#include "platform.h"
#include "radio_requests.h"
#include "scripted_adapter.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Seen {
    std::vector<Bytes> frames;
    std::vector<std::uint8_t> answers;
};

void keep(const std::uint8_t* frame, std::uint8_t answers, void* context) {
    auto& seen = *static_cast<Seen*>(context);
    seen.frames.emplace_back(frame, frame + frame[2] + frame_overhead);
    seen.answers.push_back(answers);
}

Bytes wire(const Bytes& frame) {
    Bytes out(2 * frame.size());
    out.resize(escape_frame(frame.data(), frame.size(), out.data(), out.size()));
    return out;
}

class RadioRequests : public testing::Test {
  protected:
    void SetUp() override {
        ftHandle = scripted::reset_opened();
        virtual_clock_set(0);
        api_mode = 1;
        radio_reset();
    }
    void TearDown() override { api_mode = 1; }

    // Awaits id for up to ms; the answer's bytes, empty when none came.
    Bytes await(std::uint8_t id, std::uint32_t ms) {
        std::uint8_t answer[frame_overhead + 255];
        std::size_t size = 0;
        if (!radio_await(id, platform_clock_ms() + ms, answer, sizeof answer, &size)) {
            return {};
        }
        return Bytes(answer, answer + size);
    }
};

TEST_F(RadioRequests, AnswersInAnyOrderReachTheirOwnAwait) {
    const Bytes sh = framed(hex_bytes("88 05 53 48 00 00 13 A2 00"));
    const Bytes sl = framed(hex_bytes("88 06 53 4C 00 40 52 2B AA"));
    const Bytes status = framed(hex_bytes("8A 06")); // unsolicited
    Bytes corrupt = framed(hex_bytes("88 05 53 48 00 00 00 00 00"));
    corrupt.back() ^= 0x01;
    // Both requests written before either answer; SL's answer comes first.
    scripted::arrive(20, joined({sl, status, corrupt, sh}));
    ASSERT_TRUE(radio_send_at(5, "SH"));
    ASSERT_TRUE(radio_send_at(6, "SL"));
    EXPECT_TRUE(radio_in_flight(5));
    EXPECT_TRUE(radio_in_flight(6));
    Seen seen;
    radio_take_unsolicited(keep, &seen);
    EXPECT_TRUE(same_bytes(sh, await(5, 1000)));
    // SL's answer was kept for its own await, which takes it without waiting.
    const std::uint32_t now = virtual_clock_now();
    EXPECT_TRUE(same_bytes(sl, await(6, 1000)));
    EXPECT_EQ(now, virtual_clock_now());
    EXPECT_FALSE(radio_in_flight(5));
    EXPECT_FALSE(radio_in_flight(6));
    ASSERT_EQ(1u, seen.frames.size());
    EXPECT_TRUE(same_bytes(status, seen.frames[0]));
    EXPECT_EQ(0, seen.answers[0]);
    EXPECT_EQ(1u, radio_failed_checksums(api_at_response));
    ASSERT_EQ(2u, scripted::writes().size());
    EXPECT_TRUE(same_bytes(hex_bytes("7E 00 04 08 05 53 48 57"), scripted::writes()[0]));
}

// The type must be the request's answer type: a Transmit Status with the
// ID of an AT command answers nothing.
TEST_F(RadioRequests, OnlyTheAnswerTypeWithTheFrameIdAnswers) {
    struct Case {
        const char* name;
        const char* request; // frame data
        const char* arrives;
        std::uint8_t answers;
    };
    const Case cases[] = {
        {"AtCommandAnsweredBy88", "08 07 4E 49", "88 07 4E 49 00 41", 7},
        {"AtCommandNotBy8B", "08 07 4E 49", "8B 07 FF FE 00 00 00", 0},
        {"AnotherFrameId", "08 07 4E 49", "88 08 4E 49 00 41", 0},
        {"ExplicitRequestBy8B", "11 09 00 13 A2 00 40 A1 C0 D1 00 00 00 00 00 31 00 00 00 00 01 00",
         "8B 09 00 00 00 00 00", 9},
        {"TransmitRequestBy8B", "10 0A 00 13 A2 00 40 52 2B AA FF FE 00 00 41",
         "8B 0A 7D 84 00 00 01", 10},
        {"FrameIdZeroAwaitsNothing", "08 00 4E 49", "88 00 4E 49 00 41", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset_opened();
        virtual_clock_set(0);
        radio_reset();
        scripted::reply(framed(hex_bytes(c.arrives)));
        const Bytes request = framed(hex_bytes(c.request));
        ASSERT_TRUE(radio_send(request.data(), request.size()));
        Seen seen;
        ASSERT_TRUE(radio_take(100, keep, &seen));
        ASSERT_EQ(1u, seen.answers.size());
        EXPECT_EQ(c.answers, seen.answers[0]);
    }
}

TEST_F(RadioRequests, SeveralAnswersStayInFlightUntilForgotten) {
    const Bytes first = framed(hex_bytes("88 02 4E 44 00 7D 84"));
    const Bytes second = framed(hex_bytes("88 02 4E 44 00 3E 21"));
    scripted::arrive(100, first);
    scripted::arrive(300, second);
    scripted::arrive(600, first);
    ASSERT_TRUE(radio_send_at(2, "ND", nullptr, 0, true));
    Seen seen;
    ASSERT_TRUE(radio_take(500, keep, &seen));
    EXPECT_EQ((std::vector<std::uint8_t>{2, 2}), seen.answers);
    // The wait lasted to its deadline, no longer.
    EXPECT_GE(virtual_clock_now(), 500u);
    EXPECT_LT(virtual_clock_now(), 520u);
    radio_forget(2);
    ASSERT_TRUE(radio_take(700, keep, &seen));
    EXPECT_EQ((std::vector<std::uint8_t>{2, 2, 0}), seen.answers);
}

TEST_F(RadioRequests, AnAnswerThatNeverComesEndsAtTheDeadline) {
    ASSERT_TRUE(radio_send_at(3, "NI"));
    EXPECT_TRUE(await(3, 1000).empty());
    EXPECT_GE(virtual_clock_now(), 1000u);
    EXPECT_LT(virtual_clock_now(), 1020u);
    EXPECT_FALSE(radio_failed());
    EXPECT_TRUE(radio_in_flight(3));
}

TEST_F(RadioRequests, SpeaksApiModeTwoWithAnEscapeSplitBetweenReads) {
    api_mode = 2;
    // Frame ID 0x11 and the data's 0x13 are escaped, both ways.
    const Bytes answer = framed(hex_bytes("88 11 53 48 00 00 13 A2 00"));
    const Bytes escaped = wire(answer);
    std::size_t mark = 0;
    while (escaped[mark] != escape_mark) {
        ++mark;
    }
    scripted::reply(escaped, 5, static_cast<std::uint32_t>(mark + 1), 30);
    ASSERT_TRUE(radio_send_at(0x11, "SH"));
    EXPECT_TRUE(same_bytes(hex_bytes("7E 00 04 08 7D 31 53 48 4B"), scripted::writes()[0]));
    EXPECT_TRUE(same_bytes(answer, await(0x11, 1000)));
}

// A failed call is said once, on standard error; every later call fails at
// once, writing nothing.
TEST_F(RadioRequests, AFailingAdapterIsSaidOnceAndEndsEveryCall) {
    struct Case {
        const char* name;
        scripted::Call call;
        const char* line;
    };
    const Case cases[] = {
        {"Write", scripted::Call::Write, "xbee-console: FT_Write failed with D2XX status 4\n"},
        {"Status", scripted::Call::GetStatus,
         "xbee-console: asking the receive queue failed with D2XX status 4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset_opened();
        radio_reset();
        scripted::fail(c.call, FT_IO_ERROR);
        testing::internal::CaptureStderr();
        const bool sent = radio_send_at(1, "NI");
        const bool waited = sent && !await(1, 1000).empty();
        const bool again = radio_send_at(2, "NI");
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(waited);
        EXPECT_FALSE(again);
        EXPECT_TRUE(radio_failed());
        EXPECT_EQ(c.line, err);
        EXPECT_LE(scripted::writes().size(), 1u);
    }
}

TEST_F(RadioRequests, AnUnpluggedAdapterIsSaidToBeGone) {
    scripted::unplug(50);
    ASSERT_TRUE(radio_send_at(1, "NI"));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(await(1, 1000).empty());
    EXPECT_EQ("xbee-console: the adapter is gone\n", testing::internal::GetCapturedStderr());
    EXPECT_LT(virtual_clock_now(), 100u);
}

} // namespace
