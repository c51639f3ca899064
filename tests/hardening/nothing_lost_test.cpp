// Long mixed sessions on the simulated network, on the virtual clock: every
// byte the adapter hands the terminal shows on the screen, in the order it
// came, in a drain's dump or in a read's dump lines, and every drain and
// read keeps the receive rules.
#include "hex.h"
#include "program.h"
#include "receive_rules.h"
#include "session.h"
#include "transcript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// Words that make the radios talk: answers, answers that come late or in
// numbers (ND), echoes, node announcements (CB1), restarts (FR), IO samples
// every 50 ms from the end device (#3, IR 32) that fill the receive buffer
// between two words, and the words that only read or drain.
const std::vector<std::string> words = {
    "+",     "+",      "-",
    "#0",    "#1",     "#2",
    "#3",    "#3",     "#4",
    "#9",    "++id",   "++sh",
    "++ai",  "++nd",   "++fr",
    "hello", "ping",   "##ni",
    "##cb1", "##ir32", "##ir32",
    "##ir0", "##d0",   "++%v",
    "++zz",  "##ap",   "abcdefghijklmnopqrstuvwxyz01234",
};

std::string generated_script(unsigned seed, unsigned length) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    std::string script;
    for (unsigned i = 0; i < length; ++i) {
        script += words[pick(random)] + (random() % 3 == 0 ? " " : "\n");
    }
    return script + "#\n";
}

constexpr unsigned sessions = 40;
// The operator's time over each word, from none to a long look at the screen.
const std::vector<unsigned> pauses = {0, 40, 150, 700, 3000};
constexpr unsigned words_per_session = 60;

TEST(NothingLost, EveryByteReadInLongMixedSessionsShowsInOrder) {
    const std::string addresses = read_file(XBEE_SIM_ADDRESS_FILE);
    unsigned drains = 0, full_drains = 0, reads = 0, full_reads = 0, samples = 0, announcements = 0,
             modem_status = 0;
    for (unsigned seed = 1; seed <= sessions; ++seed) {
        const std::string script = generated_script(seed, words_per_session);
        const Outcome outcome = run_session(
            XBEE_CONSOLE_SIM_TAPPED, {"", addresses, script, pauses[seed % pauses.size()]}, 120);
        SCOPED_TRACE("session " + std::to_string(seed) + ":\n" + script);
        ASSERT_EQ(0, outcome.signal) << "killed by a signal (a crash, or the time limit)";
        ASSERT_EQ(0, outcome.exit_code);
        ASSERT_EQ("", outcome.err);
        const Shown shown = shown_in(outcome.out);
        ASSERT_EQ(std::vector<std::string>{}, shown.problems);
        ASSERT_TRUE(same_bytes(Bytes(outcome.tap.begin(), outcome.tap.end()), shown.bytes));
        for (const ShownCall& call : shown.calls) {
            ASSERT_EQ(std::vector<std::string>{}, broken_receive_rules(call));
        }
        drains += shown.drains;
        full_drains += shown.full_drains;
        reads += shown.reads;
        full_reads += occurrences(outcome.out, "\rx-buffer full");
        samples += occurrences(outcome.out, "Frame Type 0x92");
        announcements += occurrences(outcome.out, "Frame Type 0x95");
        modem_status += occurrences(outcome.out, "Frame Type 0x8A");
    }
    // The sessions went where they are meant to go.
    EXPECT_GT(drains, 0u);
    EXPECT_GT(full_drains, 0u);
    EXPECT_GT(reads, 0u);
    EXPECT_GT(full_reads, 0u);
    EXPECT_GT(samples, 0u);
    EXPECT_GT(announcements, 0u);
    EXPECT_GT(modem_status, 0u);
    std::printf("%u sessions: %u drains (%u of a full buffer), %u reads (%u up to the buffer "
                "limit), %u IO samples, %u node announcements, %u modem status frames decoded\n",
                sessions, drains, full_drains, reads, full_reads, samples, announcements,
                modem_status);
}

} // namespace
