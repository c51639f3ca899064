// Generated arrival patterns on the scripted adapter: a stream of the answers
// in the frame table, some with a bad checksum, with line noise between them,
// split at random into chunks that arrive at random ticks (now and then a
// burst that overfills the receive buffer), and drained and read at random
// ticks as the operator's words would. Whatever the pattern, every byte that
// arrived shows exactly once and in order, every frame that one read
// collected whole is decoded exactly once with its true verdict, a frame is
// split between two calls only when the first said so at a silence or at the
// buffer's limit, and nothing else is shown or decoded.
#include "link_fixture.h"
#include "receive_rules.h"
#include "transcript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

constexpr std::uint8_t delimiter = 0x7E;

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
};

struct Pattern {
    Bytes stream;
    std::map<std::size_t, StreamFrame> frames;        // by the offset of their delimiter
    std::vector<std::uint32_t> tick;                  // when each byte arrives
    std::vector<std::pair<std::uint32_t, int>> calls; // tick, and -1 drain or the read's mode
};

class Generator {
  public:
    explicit Generator(unsigned seed) : random_(seed) {}

    Pattern pattern() {
        Pattern p;
        const bool burst = chance(6);
        const unsigned frames = burst ? pick(30, 60) : pick(1, 30);
        for (unsigned i = 0; i < frames; ++i) {
            if (chance(5)) {
                noise(p.stream, pick(1, 4));
            }
            Bytes frame = answers_[pick(0, static_cast<unsigned>(answers_.size() - 1))];
            const bool intact = !chance(5);
            if (!intact) {
                frame.back() ^= frame.back() == (delimiter ^ 0x01) ? 0x02 : 0x01;
            }
            p.frames[p.stream.size()] = {frame.size(), intact};
            p.stream.insert(p.stream.end(), frame.begin(), frame.end());
        }
        if (chance(8)) {
            noise(p.stream, pick(1, 3));
        }
        // Chunks: mostly close together, as a 16 ms adapter latency hands a
        // frame over; now and then a silence longer than the collection's, or
        // a burst that overfills the buffer.
        std::uint32_t at = pick(0, 50);
        for (std::size_t i = 0; i < p.stream.size();) {
            const std::size_t chunk = burst && i == 0 ? 600 : pick(1, chance(4) ? 120 : 30);
            for (std::size_t j = i; j < i + chunk && j < p.stream.size(); ++j) {
                p.tick.push_back(at);
            }
            i += chunk;
            at += chance(6) ? pick(110, 400) : pick(0, 40);
        }
        std::uint32_t call_at = 0;
        for (unsigned i = pick(1, 8); i > 0; --i) {
            call_at += pick(0, chance(3) ? 1500 : 200);
            p.calls.push_back({call_at, static_cast<int>(pick(0, 2)) - 1});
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
    std::size_t from, to; // the stream bytes it took
    std::uint32_t ended;  // tick of its last status query
    std::string out;
};

Made run_call(const Pattern& p, int mode) {
    Made call{p.stream.size() - scripted::unread(), 0, 0, {}};
    call.out = captured([mode] {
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

// Checks one call against what the pattern says its bytes are.
void check(const Pattern& p, const Made& c, const Shown& shown) {
    const bool took = c.to > c.from;
    ASSERT_EQ(took ? 1u : 0u, shown.calls.size()) << c.out;
    ASSERT_EQ(std::vector<std::string>{}, shown.problems) << c.out;
    ASSERT_TRUE(same_bytes(Bytes(p.stream.begin() + c.from, p.stream.begin() + c.to), shown.bytes));
    if (!took) {
        return;
    }
    const ShownCall& call = shown.calls[0];
    ASSERT_EQ(std::vector<std::string>{}, broken_receive_rules(call)) << c.out;

    // Where the pattern's frames lie against the lines.
    std::size_t at = c.from;
    for (std::size_t i = 0; i < call.lines.size(); ++i) {
        const DumpLine& line = call.lines[i];
        const std::size_t end = at + line.bytes.size();
        const auto frame = p.frames.find(at);
        switch (line.ending) {
        case Ending::crc_ok:
        case Ending::crc_error:
            ASSERT_NE(p.frames.end(), frame) << "a verdict on bytes that are no frame\n" << c.out;
            EXPECT_EQ(frame->second.size, line.bytes.size()) << c.out;
            EXPECT_EQ(frame->second.intact, line.ending == Ending::crc_ok) << c.out;
            break;
        case Ending::crc_not_checked:
            ASSERT_NE(p.frames.end(), frame) << c.out;
            EXPECT_GT(at + frame->second.size, c.to) << c.out;
            // Cut at the buffer's limit, or at a silence: the last byte taken came
            // at least two latency-timer periods (32 ticks) before the last look,
            // and the rest after it.
            if (!call.buffer_full && call.count < 512) {
                EXPECT_GE(c.ended, p.tick[c.to - 1] + 32) << "a frame not awaited\n" << c.out;
                if (c.to < p.stream.size()) {
                    EXPECT_GT(p.tick[c.to], c.ended) << "a frame cut though its rest was there\n"
                                                     << c.out;
                }
            }
            break;
        case Ending::not_a_frame:
        case Ending::bare:
            // A drain's line and noise hold no frame but whole ones, and noise
            // none at all.
            for (auto f = p.frames.lower_bound(at); f != p.frames.end() && f->first < end; ++f) {
                EXPECT_TRUE(line.ending == Ending::bare && f->first + f->second.size <= end)
                    << "a frame at " << f->first << " in " << at << ".." << end << "\n"
                    << c.out;
            }
            break;
        }
        at = end;
    }
}

TEST(ReceiveProperty, EveryByteShownOnceEveryWholeFrameDecodedOnceEveryVerdictTrue) {
    unsigned calls = 0, cut_frames = 0, full = 0, noise_lines = 0, decoded = 0;
    for (unsigned seed = 1; seed <= 400; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ftHandle = scripted::reset_opened();
        ftStatus = FT_OK;
        virtual_clock_set(0);
        std::memset(rs232_in, 0, sizeof rs232_in);
        Generator generator(seed);
        const Pattern p = generator.pattern();
        schedule(p);

        std::vector<Made> made;
        for (const auto& [tick, mode] : p.calls) {
            if (virtual_clock_now() < tick) {
                delay_ms(tick - virtual_clock_now());
            }
            made.push_back(run_call(p, mode));
        }
        // The operator goes on polling until the radio has said everything.
        for (unsigned polls = 0; scripted::unread() > 0; ++polls) {
            ASSERT_LT(polls, 1000u);
            made.push_back(run_call(p, 0));
        }

        for (const Made& c : made) {
            const Shown shown = shown_in(c.out);
            check(p, c, shown);
            if (HasFatalFailure()) {
                return;
            }
            for (const ShownCall& call : shown.calls) {
                ++calls;
                full += call.buffer_full || call.count == 512 ? 1 : 0;
                decoded += static_cast<unsigned>(call.decoded.size());
                for (const DumpLine& line : call.lines) {
                    cut_frames += line.ending == Ending::crc_not_checked ? 1 : 0;
                    noise_lines += line.ending == Ending::not_a_frame ? 1 : 0;
                }
            }
        }
    }
    // The patterns went where they are meant to go.
    EXPECT_GT(cut_frames, 0u);
    EXPECT_GT(full, 0u);
    EXPECT_GT(noise_lines, 0u);
    std::printf("%u drains and reads: %u frames decoded, %u cut frames, %u noise lines, %u at "
                "the buffer's limit\n",
                calls, decoded, cut_frames, noise_lines, full);
}

} // namespace
