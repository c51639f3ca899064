#include "live.h"

#include "entry.h"
#include "ftdi.h"
#include "local_time.h"
#include "platform.h"
#include "stop.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

LiveOptions chosen;
// Whether the live console has shown that the adapter is gone.
bool gone_shown;

// The longest sleep in one wait: a bound, not a poll; any wake-up looks again.
constexpr std::uint32_t longest_sleep_ms = 60000;
// Where the back end cannot block: how often the queue is asked.
constexpr std::uint32_t poll_step_ms = 10;

LocalStamp count_stamp{"%H:%M:%S"};

void print_time() {
    char text[48];
    std::printf("%s ", local_time_text(count_stamp, text, sizeof text));
}

// Nothing waits unshown, so a word needs no drain; a clear would wipe
// arrivals not yet read.
void separate_word() {
    std::putchar('\n');
    if (chosen.live) {
        // What came since the input was read, before the word's own lines.
        if (GetRx_Bytes() != 0) {
            rs232_read(0);
        }
    } else {
        flush_rx_buffer();
    }
}

bool interrupted() {
    return platform_interrupt_pending();
}

void nothing() {}

// Shows what the adapter holds; false when it holds nothing.
bool show_arrivals(void (*hide)(), void (*show)()) {
    if (GetRx_Bytes() == 0) {
        return false;
    }
    hide();
    rs232_read(0);
    std::fflush(stdout);
    show();
    return true;
}

// Sleeps until bytes or input come, or ms pass; false once the adapter is gone.
bool sleep_for_either(std::uint32_t ms, bool with_input) {
    const FT_STATUS status = with_input ? d2xx_wait_for_receive_or_input(ftHandle, ms)
                                        : d2xx_wait_for_receive(ftHandle, ms);
    if (status == FT_NOT_SUPPORTED) {
        if (!with_input) {
            platform_sleep_ms(poll_step_ms);
        } else {
            platform_input_wait(poll_step_ms);
        }
        return true;
    }
    return status == FT_OK;
}

} // namespace

void live_start(const LiveOptions& options) {
    chosen = options;
    if (options.timestamps) {
        count_line_start = print_time;
    }
    if (options.live || options.no_clear) {
        word_start = separate_word;
    }
    if (options.live) {
        wait_cancelled = interrupted;
    }
}

bool live_requested() {
    return chosen.live;
}

bool monitor_requested() {
    return chosen.monitor;
}

void live_await_input(void (*hide)(), void (*show)(), bool (*woken)()) {
    for (;;) {
        stop_if_signalled();
        if (platform_interrupt_pending() || (woken != nullptr && woken())) {
            return;
        }
        // An adapter gone is not watched, until it is opened again.
        const bool watching = !d2xx_adapter_gone(ftHandle);
        if (!watching && !gone_shown) {
            // The back end says so as a call fails: on a line of its own,
            // the prompt and what was typed drawn again below it.
            hide();
            std::putchar('\n');
            std::fflush(stdout);
            GetRx_Bytes();
            show();
        }
        gone_shown = !watching;
        if (watching && show_arrivals(hide, show)) {
            continue;
        }
        if (platform_input_wait(0)) {
            return;
        }
        if (!watching) {
            platform_input_wait(longest_sleep_ms);
        } else if (!sleep_for_either(longest_sleep_ms, true)) {
            // A wait that failed is not tried again at once.
            platform_input_wait(poll_step_ms);
        }
    }
}

int monitor_run() {
    std::fflush(stdout);
    const std::uint32_t start = platform_clock_ms();
    for (;;) {
        stop_if_signalled();
        const std::uint32_t passed = platform_clock_ms() - start;
        if (chosen.duration_ms != 0 && passed >= chosen.duration_ms) {
            return 0;
        }
        if (show_arrivals(nothing, nothing)) {
            continue;
        }
        const std::uint32_t left =
            chosen.duration_ms != 0 ? chosen.duration_ms - passed : longest_sleep_ms;
        if (!sleep_for_either(left < longest_sleep_ms ? left : longest_sleep_ms, false)) {
            // The back end has said why on standard error.
            return 1;
        }
    }
}

void live_end_by_interrupt() {
    platform_catch_interrupts(false);
    std::raise(SIGINT);
    stop_if_signalled();
    std::exit(128 + SIGINT);
}
