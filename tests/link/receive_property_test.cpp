// Generated arrival patterns on the scripted adapter: a stream of the answers
// in the frame table, some with a bad checksum, with line noise between them,
// split at random into chunks that arrive with pauses of 0 to 1.5 frame gaps
// inside frames and between them (now and then a longer silence, or a backlog
// of up to 60 frames that overfills the receive buffer), and drained and read
// at random ticks as the operator's words would, some reads awaiting the
// answer to a request while other frames come first. The frame gap is 100
// ticks, or two latency periods where the adapter's timer is longer than 50;
// the patterns run at the factory's timer, a short one and long ones.
// Whatever the pattern, every byte that arrived shows exactly once and in
// order, every frame that a read took whole is decoded exactly once with its
// true verdict, a read decodes every frame that waited whole when it began, a
// frame is split between two reads only after a pause of a frame gap inside
// it or at the buffer's limit, a request's read ends with its answer or
// " -> Keine Antwort", and decodes every frame that came whole within its
// wait, up to the answer.
#include "link_fixture.h"
#include "receive_rules.h"
#include "transcript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr std::uint8_t delimiter = 0x7E;
constexpr std::size_t buffer_full_mark = 482;
// The wait for a request's answer.
constexpr std::uint32_t answer_wait = 6000;

// The pause inside a frame that a read or drain waits out, for the adapter's
// latency timer of the patterns now running.
std::uint32_t frame_gap = 100;
// How often the terminal looks for more bytes on an adapter that cannot
// block, as the scripted one: a drain between frames ends within it.
constexpr std::uint32_t look_step = 4;
// A drain's budget: past it, only a frame still arriving is read on.
std::uint32_t drain_budget() {
    return 10 * frame_gap;
}

bool answer_type(std::uint8_t type) {
    return type == 0x88 || type == 0x8B || type == 0x97;
}

// Frames without a start delimiter past their first byte: then no byte of
// noise, nor the rest of a frame cut short, can pass for the start of one.
std::vector<Bytes> answers() {
    std::vector<Bytes> out;
    for (const TableFrame& frame : every_frame) {
        const Bytes& b = frame.bytes;
        if (b[3] >= 0x80 && std::find(b.begin() + 1, b.end(), delimiter) == b.end()) {
            out.push_back(b);
        }
    }
    return out;
}

struct StreamFrame {
    std::size_t size;
    bool intact;
    std::uint8_t type, id;
};

// A drain (mode -1) or read; a request's read awaits its answer.
struct PlannedCall {
    std::uint32_t at;
    int mode;
    AwaitedAnswer awaited;
};

struct Pattern {
    Bytes stream;
    std::map<std::size_t, StreamFrame> frames; // by the offset of their delimiter
    std::vector<std::uint32_t> tick;           // when each byte arrives
    std::vector<PlannedCall> calls;
};

class Generator {
  public:
    explicit Generator(unsigned seed) : random_(seed) {}

    // Pauses scale with the frame gap, so that each side of it is met.

    Pattern pattern() {
        Pattern p;
        const bool backlog = chance(6);
        const unsigned frames = backlog ? pick(30, 60) : pick(1, 30);
        for (unsigned i = 0; i < frames; ++i) {
            if (chance(5)) {
                noise(p.stream, pick(1, 4));
            }
            Bytes frame = answers_[pick(0, static_cast<unsigned>(answers_.size() - 1))];
            if (answer_type(frame[3])) {
                renumber(frame);
            }
            const bool intact = !chance(5);
            if (!intact) {
                frame.back() ^= frame.back() == (delimiter ^ 0x01) ? 0x02 : 0x01;
            }
            p.frames[p.stream.size()] = {frame.size(), intact, frame[3], frame[4]};
            p.stream.insert(p.stream.end(), frame.begin(), frame.end());
        }
        if (chance(8)) {
            noise(p.stream, pick(1, 3));
        }
        // Chunks, with pauses inside frames and between them as a loaded PC
        // or a USB hub makes them; now and then a longer silence, or the
        // backlog at once.
        // Some chunks end where a frame does and are followed by a pause of
        // up to four latency periods, so that drains meet frames that come
        // soon after the last whole one.
        std::uint32_t at = pick(0, 50);
        for (std::size_t i = 0; i < p.stream.size();) {
            std::size_t chunk = backlog && i == 0 ? 600 : pick(1, chance(4) ? 120 : 30);
            const auto next_frame = p.frames.upper_bound(i);
            const bool at_frame_end =
                !(backlog && i == 0) && next_frame != p.frames.end() && chance(3);
            if (at_frame_end) {
                chunk = next_frame->first - i;
            }
            for (std::size_t j = i; j < i + chunk && j < p.stream.size(); ++j) {
                p.tick.push_back(at);
            }
            i += chunk;
            const unsigned longest = frame_gap * 3 / 2;
            at += at_frame_end ? pick(0, 4 * std::max(latency_timer_ms, adapter_latency_ms))
                  : chance(8)  ? pick(longest + 1, frame_gap * 4)
                               : pick(0, longest);
        }
        std::uint32_t call_at = 0;
        for (unsigned i = pick(1, 8); i > 0; --i) {
            call_at += pick(0, chance(3) ? frame_gap * 15 : frame_gap * 2);
            const int mode = static_cast<int>(pick(0, 3)) - 1;
            p.calls.push_back(
                {call_at, std::min(mode, 1), mode == 2 ? awaited(p) : AwaitedAnswer{}});
        }
        return p;
    }

  private:
    unsigned pick(unsigned low, unsigned high) {
        return std::uniform_int_distribution<unsigned>(low, high)(random_);
    }
    bool chance(unsigned one_in) { return pick(1, one_in) == 1; }
    void noise(Bytes& stream, unsigned count) {
        for (unsigned i = 0; i < count; ++i) {
            const auto b = static_cast<std::uint8_t>(pick(0, 0xFE));
            stream.push_back(b == delimiter ? 0xFF : b);
        }
    }
    // An answer with a frame ID of its own, and still no delimiter inside.
    void renumber(Bytes& frame) {
        for (;;) {
            frame[4] = static_cast<std::uint8_t>(pick(1, 0xFF));
            std::uint8_t sum = 0;
            for (std::size_t i = 3; i + 1 < frame.size(); ++i) {
                sum = static_cast<std::uint8_t>(sum + frame[i]);
            }
            frame.back() = static_cast<std::uint8_t>(0xFF - sum);
            if (frame[4] != delimiter && frame.back() != delimiter &&
                frame.back() != (delimiter ^ 0x01)) {
                return;
            }
        }
    }
    // Mostly an answer the stream holds, else one it does not.
    AwaitedAnswer awaited(const Pattern& p) {
        std::vector<AwaitedAnswer> held;
        for (const auto& [at, frame] : p.frames) {
            if (answer_type(frame.type)) {
                held.push_back({frame.type, frame.id});
            }
        }
        if (held.empty() || chance(3)) {
            return {0x8B, 0x00}; // no frame ID 0 is ever answered
        }
        return held[pick(0, static_cast<unsigned>(held.size() - 1))];
    }

    std::mt19937 random_;
    std::vector<Bytes> answers_ = answers();
};

void schedule(const Pattern& p) {
    for (std::size_t i = 0; i < p.stream.size();) {
        std::size_t end = i;
        while (end < p.stream.size() && p.tick[end] == p.tick[i]) {
            ++end;
        }
        scripted::arrive(p.tick[i], Bytes(p.stream.begin() + i, p.stream.begin() + end));
        i = end;
    }
}

struct Made {
    PlannedCall plan;
    std::size_t from, to; // the stream bytes it took
    std::uint32_t began;  // tick of its start
    std::uint32_t ended;  // tick of its last status query
    std::string out;
};

Made run_call(const Pattern& p, const PlannedCall& plan) {
    Made call{plan, p.stream.size() - scripted::unread(), 0, virtual_clock_now(), 0, {}};
    awaited_answer = plan.awaited;
    call.out = captured([mode = plan.mode] {
        if (mode < 0) {
            flush_rx_buffer();
        } else {
            rs232_read(mode);
        }
    });
    call.to = p.stream.size() - scripted::unread();
    call.ended = virtual_clock_now();
    return call;
}

struct Tally {
    unsigned calls = 0, cut_frames = 0, full = 0, carried = 0, noise_lines = 0, decoded = 0;
    unsigned answered_after_others = 0, no_answer_after_frames = 0;
    unsigned drains_in_frame = 0, drains_between_frames = 0;
};

// The first frame at or after `from` that answers the request.
const std::pair<const std::size_t, StreamFrame>* answer_in(const Pattern& p, std::size_t from,
                                                           const AwaitedAnswer& awaited) {
    for (auto f = p.frames.lower_bound(from); f != p.frames.end(); ++f) {
        if (f->second.type == awaited.type && f->second.id == awaited.frame_id) {
            return &*f;
        }
    }
    return nullptr;
}

bool paused_inside(const Pattern& p, std::size_t at, std::size_t size) {
    for (std::size_t i = at + 1; i < at + size; ++i) {
        if (p.tick[i] - p.tick[i - 1] >= frame_gap) {
            return true;
        }
    }
    return false;
}

// The bytes of the stream that had arrived at `tick`.
std::size_t arrived_by(const Pattern& p, std::uint32_t tick) {
    return static_cast<std::size_t>(std::upper_bound(p.tick.begin(), p.tick.end(), tick) -
                                    p.tick.begin());
}

// A drain takes what waits when it begins, as far as the buffer holds it, and
// once what it took ends between frames it ends at once: it waits only for
// the rest of a frame still arriving.
void check_drain(const Pattern& p, const Made& c, const Shown& shown, Tally& tally) {
    const std::size_t waited = arrived_by(p, c.began) - c.from;
    const bool at_limit = c.to - c.from == rs232_in_size;
    if (!at_limit) {
        EXPECT_GE(c.to - c.from, waited) << "a drain that left bytes that waited\n" << c.out;
    }
    // Begun inside a frame: it waits for the frame's rest.
    const auto frame = p.frames.upper_bound(c.from + waited);
    tally.drains_in_frame +=
        waited > 0 && frame != p.frames.begin() && std::prev(frame)->first < c.from + waited &&
                std::prev(frame)->first + std::prev(frame)->second.size > c.from + waited
            ? 1
            : 0;
    if (shown.calls.empty() || at_limit || c.ended - c.began >= drain_budget()) {
        return;
    }
    const DumpLine& last = shown.calls.back().lines.back();
    if (last.ending == Ending::crc_not_checked) {
        return;
    }
    const std::uint32_t last_byte = std::max(c.began, p.tick[c.to - 1]);
    EXPECT_LE(c.ended, last_byte + look_step) << "a drain that waited between frames\n" << c.out;
    EXPECT_EQ(arrived_by(p, c.ended), c.to) << "a drain that left bytes that came\n" << c.out;
    ++tally.drains_between_frames;
}

// Checks one call against what the pattern says its bytes are.
void check(const Pattern& p, const Made& c, Tally& tally) {
    const Shown shown = shown_in(c.out);
    const bool took = c.to > c.from;
    ASSERT_EQ(took, !shown.calls.empty()) << c.out;
    ASSERT_TRUE(c.plan.mode >= 0 || shown.calls.size() <= 1) << c.out;
    ASSERT_EQ(std::vector<std::string>{}, shown.problems) << c.out;
    ASSERT_TRUE(same_bytes(Bytes(p.stream.begin() + c.from, p.stream.begin() + c.to), shown.bytes))
        << c.out;
    const bool request = c.plan.awaited.type != 0;
    if (request) {
        ASSERT_EQ(std::vector<std::string>{},
                  broken_answer_rules(c.out, c.plan.awaited.type, c.plan.awaited.frame_id))
            << c.out;
    }

    // Where the pattern's frames lie against the lines.
    std::set<std::size_t> judged; // offsets of the frames shown with a verdict
    std::size_t at = c.from;
    for (std::size_t k = 0; k < shown.calls.size(); ++k) {
        const ShownCall& call = shown.calls[k];
        const bool last = k + 1 == shown.calls.size();
        ++tally.calls;
        tally.decoded += static_cast<unsigned>(call.decoded.size());
        ASSERT_EQ(std::vector<std::string>{}, broken_receive_rules(call)) << c.out;
        if (call.buffer_full && call.count <= buffer_full_mark) {
            // What filled the buffer was this and the frame it cut, which the
            // next read of the same call completes.
            ASSERT_FALSE(last) << c.out;
            EXPECT_GT(call.count + shown.calls[k + 1].lines.front().bytes.size(), buffer_full_mark)
                << c.out;
            ++tally.carried;
        }
        tally.full += call.buffer_full || call.count == rs232_in_size ? 1 : 0;
        for (std::size_t i = 0; i < call.lines.size(); ++i) {
            const DumpLine& line = call.lines[i];
            const std::size_t end = at + line.bytes.size();
            const auto frame = p.frames.find(at);
            switch (line.ending) {
            case Ending::crc_ok:
            case Ending::crc_error:
                ASSERT_NE(p.frames.end(), frame) << "a verdict on bytes that are no frame\n"
                                                 << c.out;
                EXPECT_EQ(frame->second.size, line.bytes.size()) << c.out;
                EXPECT_EQ(frame->second.intact, line.ending == Ending::crc_ok) << c.out;
                judged.insert(at);
                break;
            case Ending::crc_not_checked:
                ++tally.cut_frames;
                ASSERT_NE(p.frames.end(), frame) << c.out;
                EXPECT_GT(at + frame->second.size, end) << c.out;
                // Cut at the buffer's limit, or after a pause inside the frame:
                // its next byte came frame_gap ticks or more after the last
                // one taken, and after the call's end when this is its last read.
                if (!call.buffer_full && call.count < rs232_in_size && end < p.stream.size()) {
                    EXPECT_GE(p.tick[end] - p.tick[end - 1], frame_gap)
                        << "a frame cut inside a shorter pause\n"
                        << c.out;
                    if (last) {
                        EXPECT_GE(c.ended, p.tick[end - 1] + frame_gap) << "a frame not awaited\n"
                                                                        << c.out;
                        EXPECT_GT(p.tick[end], c.ended) << "a frame cut though its rest was there\n"
                                                        << c.out;
                    }
                }
                break;
            case Ending::not_a_frame:
                ++tally.noise_lines;
                [[fallthrough]];
            case Ending::bare:
                // A drain's line and noise hold no frame but whole ones, and
                // noise none at all.
                for (auto f = p.frames.lower_bound(at); f != p.frames.end() && f->first < end;
                     ++f) {
                    EXPECT_TRUE(line.ending == Ending::bare && f->first + f->second.size <= end)
                        << "a frame at " << f->first << " in " << at << ".." << end << "\n"
                        << c.out;
                }
                break;
            }
            at = end;
        }
    }
    if (c.plan.mode < 0) {
        check_drain(p, c, shown, tally);
        return;
    }
    // A read leaves no frame undecoded that waited whole when it began.
    for (auto f = p.frames.lower_bound(c.from); f != p.frames.end(); ++f) {
        if (p.tick[f->first + f->second.size - 1] <= c.began) {
            EXPECT_TRUE(judged.count(f->first) == 1)
                << "a frame that waited whole at " << f->first << " not decoded\n"
                << c.out;
        }
    }
    if (!request) {
        return;
    }
    // Every frame that came whole within the wait, without a pause inside it
    // long enough to cut it, up to the answer, is decoded here; the answer
    // among them ends the wait.
    const auto answer = answer_in(p, c.from, c.plan.awaited);
    const bool said_no_answer = c.out.find(" -> Keine Antwort") != std::string::npos;
    for (auto f = p.frames.lower_bound(c.from); f != p.frames.end(); ++f) {
        if (answer != nullptr && f->first > answer->first) {
            break;
        }
        const bool in_time = p.tick[f->first + f->second.size - 1] + 10 < c.began + answer_wait;
        if (in_time && !paused_inside(p, f->first, f->second.size)) {
            EXPECT_TRUE(judged.count(f->first) == 1)
                << "a frame at " << f->first << " that came within the wait not decoded\n"
                << c.out;
            if (answer != nullptr && f->first == answer->first) {
                EXPECT_FALSE(said_no_answer) << "the answer at " << f->first << " missed\n"
                                             << c.out;
                tally.answered_after_others += f->first > c.from && shown.calls.size() > 1 ? 1 : 0;
            }
        }
    }
    tally.no_answer_after_frames += said_no_answer && took ? 1 : 0;
}

// The adapter's latency timer, the frame gap the terminal waits out with it,
// and how many patterns run at it.
struct Timer {
    std::uint32_t latency_ms, frame_gap;
    unsigned seeds;
};
constexpr Timer timers[] = {
    {16, 100, 600},                  // the factory's
    {2, 100, 200},  {50, 100, 200},  // the longest that keeps the 100 ms gap
    {51, 102, 200}, {255, 510, 200}, // D2XX's longest
};

class ReceiveProperty : public testing::TestWithParam<Timer> {
  protected:
    void TearDown() override { adapter_latency_ms = latency_timer_ms; }
};

TEST_P(ReceiveProperty, EveryByteShownOnceEveryWholeFrameDecodedOnceEveryVerdictTrue) {
    adapter_latency_ms = GetParam().latency_ms;
    frame_gap = GetParam().frame_gap;
    Tally tally;
    for (unsigned seed = 1; seed <= GetParam().seeds; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ftHandle = scripted::reset_opened();
        ftStatus = FT_OK;
        virtual_clock_set(0);
        std::memset(rs232_in, 0, sizeof rs232_in);
        Generator generator(seed);
        const Pattern p = generator.pattern();
        schedule(p);

        std::vector<Made> made;
        for (const PlannedCall& plan : p.calls) {
            if (virtual_clock_now() < plan.at) {
                delay_ms(plan.at - virtual_clock_now());
            }
            made.push_back(run_call(p, plan));
        }
        // The operator goes on polling until the radio has said everything.
        for (unsigned polls = 0; scripted::unread() > 0; ++polls) {
            ASSERT_LT(polls, 1000u);
            made.push_back(run_call(p, {0, 0, {}}));
        }

        for (const Made& c : made) {
            check(p, c, tally);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    // The patterns went where they are meant to go.
    EXPECT_GT(tally.cut_frames, 0u);
    EXPECT_GT(tally.full, 0u);
    EXPECT_GT(tally.carried, 0u);
    EXPECT_GT(tally.noise_lines, 0u);
    EXPECT_GT(tally.answered_after_others, 0u);
    EXPECT_GT(tally.no_answer_after_frames, 0u);
    EXPECT_GT(tally.drains_in_frame, 0u);
    EXPECT_GT(tally.drains_between_frames, 0u);
    std::printf("latency timer %u ms: %u drains and reads: %u frames decoded, %u cut frames, %u "
                "noise lines, %u at "
                "the buffer's limit, %u of them carrying a cut frame over; %u answers after "
                "other frames shown first, %u waits without an answer after frames\n",
                GetParam().latency_ms, tally.calls, tally.decoded, tally.cut_frames,
                tally.noise_lines, tally.full, tally.carried, tally.answered_after_others,
                tally.no_answer_after_frames);
}

INSTANTIATE_TEST_SUITE_P(Timers, ReceiveProperty, testing::ValuesIn(timers),
                         [](const testing::TestParamInfo<Timer>& timer) {
                             return std::to_string(timer.param.latency_ms) + "ms";
                         });

} // namespace
