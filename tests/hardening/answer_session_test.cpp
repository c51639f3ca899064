// Sessions on the simulated network, on the virtual clock, where unasked
// frames come while the terminal awaits an answer: the echo router's echo
// during the next words' waits, and IO samples 20 a second between polls.
// Every request's read ends with its own answer, and every frame the adapter
// hands over is shown once and decoded, none left to a drain's raw bytes.
#include "hex.h"
#include "program.h"
#include "receive_rules.h"
#include "session.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

Outcome run(const std::string& script, unsigned pause_ms) {
    return run_session(XBEE_CONSOLE_SIM_TAPPED,
                       {"", read_file(XBEE_SIM_ADDRESS_FILE), script, pause_ms}, 120);
}

// The answer each request's header names.
struct RequestKind {
    const char* header;
    unsigned answer_type;
};
const RequestKind request_kinds[] = {
    {"ZigBee Transmit Request: ", 0x8B},
    {"Remote AT-Command: ", 0x97},
    {"AT-Command: ", 0x88},
};

const std::string prompt_end = "] Target #";
const std::string frame_id_text = "Frame_ID: ";

// Checks the read after each request written: from its "Frame_ID" line to
// the next prompt. Returns how many were checked.
unsigned check_requests(const std::string& out) {
    unsigned checked = 0;
    for (std::size_t at = out.find(frame_id_text); at != std::string::npos;
         at = out.find(frame_id_text, at + 1)) {
        const std::size_t header = out.rfind(prompt_end, at);
        unsigned answer_type = 0;
        for (const RequestKind& kind : request_kinds) {
            if (answer_type == 0 && out.find(kind.header, header) < at) {
                answer_type = kind.answer_type;
            }
        }
        const auto id = static_cast<unsigned>(
            std::strtoul(out.c_str() + at + frame_id_text.size(), nullptr, 16));
        const std::size_t read = out.find('\n', at) + 1;
        const std::string answer = out.substr(read, out.find(prompt_end, read) - read);
        SCOPED_TRACE(out.substr(header, read - header) + answer);
        EXPECT_EQ(std::vector<std::string>{}, broken_answer_rules(answer, answer_type, id));
        EXPECT_EQ(std::string::npos, answer.find(" -> Keine Antwort"));
        ++checked;
    }
    return checked;
}

// Frames of this type among raw bytes.
unsigned frames_in(const Bytes& all, unsigned type) {
    unsigned found = 0;
    for (std::size_t i = 0; i + 3 < all.size(); ++i) {
        found += all[i] == 0x7E && all[i + 1] == 0 && all[i + 3] == type ? 1 : 0;
    }
    return found;
}

unsigned frames_in_drain(const ShownCall& drain, unsigned type) {
    Bytes all;
    for (const DumpLine& line : drain.lines) {
        all.insert(all.end(), line.bytes.begin(), line.bytes.end());
    }
    return frames_in(all, type);
}

struct Frames {
    unsigned decoded = 0; // after a read, with a decoder's title
    unsigned in_drains = 0;
};

// Every byte read shows once, every call keeps the receive rules; the frames
// of one type, decoded and left raw.
Frames shown_frames(const Outcome& outcome, unsigned type) {
    const Shown shown = shown_in(outcome.out);
    EXPECT_EQ(std::vector<std::string>{}, shown.problems);
    EXPECT_TRUE(same_bytes(Bytes(outcome.tap.begin(), outcome.tap.end()), shown.bytes));
    Frames frames;
    for (const ShownCall& call : shown.calls) {
        EXPECT_EQ(std::vector<std::string>{}, broken_receive_rules(call));
        if (call.drain) {
            frames.in_drains += frames_in_drain(call, type);
        }
        for (unsigned id : call.decoded) {
            frames.decoded += id == type ? 1 : 0;
        }
    }
    return frames;
}

// The echo router sends each text to #2 back 500 ms later, inside the waits
// of the words that follow; hello to #4 is answered only after four seconds.
TEST(AnswerSession, EachRequestEndsWithItsOwnAnswerWhileTheEchoComesBetween) {
    const std::string script =
        "#2\nping\n#4\nhello\n#2\nping\n##sl\n++sl\nhello\nping\n++id\n+\n+\n+\n#\n";
    for (unsigned pause : {0u, 150u, 400u}) {
        SCOPED_TRACE("pause " + std::to_string(pause));
        const Outcome outcome = run(script, pause);
        ASSERT_EQ(0, outcome.exit_code) << outcome.err;
        EXPECT_EQ(8u, check_requests(outcome.out));
        // Typed ahead, the echoes come inside the waits; over longer pauses
        // some come between words, and the drain before the next shows them.
        const Frames echoes = shown_frames(outcome, 0x90);
        EXPECT_EQ(4u, echoes.decoded + echoes.in_drains);
        if (pause == 0) {
            EXPECT_EQ(4u, echoes.decoded);
        }
        EXPECT_EQ(1u, occurrences(outcome.out, "Delivery  Status : 24 - Address not Found"));
    }
}

struct Polling {
    const char* name;
    unsigned pause_ms; // over each `+`, twice: before it is read and before its wait
    unsigned polls;
};

class IoSamples : public testing::TestWithParam<Polling> {};

// #3 is the end device; IR 0x32 makes it sample every 50 ms.
TEST_P(IoSamples, AreEachDecodedOnceAndNoneLeftRaw) {
    std::string script = "#3\n##ir32\n";
    for (unsigned i = 0; i < GetParam().polls; ++i) {
        script += "+\n";
    }
    const Outcome outcome = run(script + "#\n", GetParam().pause_ms);
    ASSERT_EQ(0, outcome.exit_code) << outcome.err;
    const Frames samples = shown_frames(outcome, 0x92);
    EXPECT_EQ(0u, samples.in_drains);
    EXPECT_EQ(frames_in(Bytes(outcome.tap.begin(), outcome.tap.end()), 0x92), samples.decoded);
    EXPECT_GE(samples.decoded, 600u);
    std::printf("%s: %u IO samples decoded, %zu polls at a full buffer\n", GetParam().name,
                samples.decoded, occurrences(outcome.out, "\rx-buffer full"));
}

INSTANTIATE_TEST_SUITE_P(TwentyASecond, IoSamples,
                         testing::Values(Polling{"PolledEverySecond", 500, 32},
                                         // 30 samples, more than the receive buffer holds
                                         Polling{"PolledEveryOneAndAHalfSeconds", 750, 22}),
                         [](const testing::TestParamInfo<Polling>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
