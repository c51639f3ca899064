// core_reset puts back what a test or a fuzzer input changed, also the
// globals the operator's options and hooks set.
#include "api_escape.h"
#include "console_words.h"
#include "core_reset.h"
#include "ftdi.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// As the program starts: read during dynamic initialisation, after the
// core's globals were constant-initialised.
struct Start {
    std::uint8_t target_adr[target_count][address64_size];
    std::uint8_t target_network_adr[target_count][address16_size];
    std::uint32_t line_baud_rate, answer_timeout_ms, adapter_latency_ms;
    int api_mode;
};
Start taken() {
    Start s{};
    std::memcpy(s.target_adr, target_adr, sizeof s.target_adr);
    std::memcpy(s.target_network_adr, target_network_adr, sizeof s.target_network_adr);
    s.line_baud_rate = line_baud_rate;
    s.answer_timeout_ms = answer_timeout_ms;
    s.adapter_latency_ms = adapter_latency_ms;
    s.api_mode = api_mode;
    return s;
}
const Start at_start = taken();

bool a_hook(const std::uint8_t*) {
    return true;
}
void a_line_hook() {}
bool a_cancel_hook() {
    return true;
}
void a_text_hook(const char*) {}
int a_word_reader(int (*)(), char*, unsigned) {
    return 0;
}
int a_word_check(int read, const char*) {
    return read;
}
int a_char_reader() {
    return 'x';
}
void a_piece_hook(const std::uint8_t*, std::size_t, Piece, const std::uint8_t*) {}
void a_sent_hook(const std::uint8_t*, bool) {}

TEST(CoreReset, PutsBackTheStartValuesAndClearsEveryHook) {
    std::memset(target_adr, 0xAB, sizeof target_adr);
    std::memset(target_network_adr, 0xCD, sizeof target_network_adr);
    line_baud_rate = 115200;
    answer_timeout_ms = 1000;
    adapter_latency_ms = 2;
    api_mode = 2;
    frame_id = 7;
    last_frame_id = 7;
    frame_bytes_held = 3;
    awaited_answer = {api_at_response, 7};
    ftStatus = 4;
    rs232_in[0] = 0x7E;
    api_cmd[0] = 0x7E;
    after_decoder = a_hook;
    unknown_frame = a_hook;
    count_line_start = a_line_hook;
    word_start = a_line_hook;
    wait_cancelled = a_cancel_hook;
    show_operator_text = a_text_hook;
    word_reader = a_word_reader;
    word_check = a_word_check;
    char_reader = a_char_reader;
    prompt_start = a_line_hook;
    piece_shown = a_piece_hook;
    frame_sent = a_sent_hook;

    core_reset();

    EXPECT_EQ(0, std::memcmp(target_adr, at_start.target_adr, sizeof target_adr));
    EXPECT_EQ(
        0, std::memcmp(target_network_adr, at_start.target_network_adr, sizeof target_network_adr));
    EXPECT_EQ(at_start.line_baud_rate, line_baud_rate);
    EXPECT_EQ(at_start.answer_timeout_ms, answer_timeout_ms);
    EXPECT_EQ(at_start.adapter_latency_ms, adapter_latency_ms);
    EXPECT_EQ(at_start.api_mode, api_mode);
    EXPECT_EQ(0, frame_id);
    EXPECT_EQ(0, last_frame_id);
    EXPECT_EQ(0u, frame_bytes_held);
    EXPECT_EQ(0, awaited_answer.type);
    EXPECT_EQ(0, awaited_answer.frame_id);
    EXPECT_EQ(FT_OK, ftStatus);
    EXPECT_EQ(0, rs232_in[0]);
    EXPECT_EQ(0, api_cmd[0]);
    EXPECT_EQ(nullptr, after_decoder);
    EXPECT_EQ(nullptr, unknown_frame);
    EXPECT_EQ(nullptr, count_line_start);
    EXPECT_EQ(nullptr, word_start);
    EXPECT_EQ(nullptr, wait_cancelled);
    EXPECT_EQ(nullptr, show_operator_text);
    EXPECT_EQ(nullptr, word_reader);
    EXPECT_EQ(nullptr, word_check);
    EXPECT_EQ(nullptr, char_reader);
    EXPECT_EQ(nullptr, prompt_start);
    EXPECT_EQ(nullptr, piece_shown);
    EXPECT_EQ(nullptr, frame_sent);
}

} // namespace
