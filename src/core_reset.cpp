#include "core_reset.h"

#include "api_escape.h"
#include "console_words.h"
#include "ftdi.h"
#include "stop.h"
#include "xbee_api.h"

#include <cstring>

namespace {

// target_adr and target_network_adr are constant-initialised, so this copy,
// taken during dynamic initialisation, holds the built-in values.
struct Targets {
    std::uint8_t adr[target_count][address64_size];
    std::uint8_t network_adr[target_count][address16_size];
};
Targets built_in() {
    Targets t{};
    std::memcpy(t.adr, target_adr, sizeof t.adr);
    std::memcpy(t.network_adr, target_network_adr, sizeof t.network_adr);
    return t;
}
const Targets targets_at_start = built_in();

} // namespace

void core_reset() {
    std::memcpy(target_adr, targets_at_start.adr, sizeof target_adr);
    std::memcpy(target_network_adr, targets_at_start.network_adr, sizeof target_network_adr);
    std::memset(api_cmd, 0, sizeof api_cmd);
    frame_id = 0;
    last_frame_id = 0;
    frame_bytes_held = 0;

    api_mode = 1;
    std::memset(unescaped_frame, 0, sizeof unescaped_frame);
    unescaped_frame_held = 0;

    line_baud_rate = default_line_baud_rate;
    adapter_latency_ms = latency_timer_ms;
    answer_timeout_ms = default_answer_timeout_ms;
    ftHandle = nullptr;
    ftStatus = FT_OK;
    std::memset(rs232_in, 0, sizeof rs232_in);
    awaited_answer = {};

    after_decoder = nullptr;
    unknown_frame = nullptr;
    count_line_start = nullptr;
    word_start = nullptr;
    wait_cancelled = nullptr;
    show_operator_text = nullptr;
    piece_shown = nullptr;
    frame_sent = nullptr;
    word_reader = nullptr;
    word_check = nullptr;
    char_reader = nullptr;
    prompt_start = nullptr;

    stop_reset();
}
