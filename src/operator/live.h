// The live console and the monitor: frames that arrive on their own are
// shown as they come, through the same report as the + word, while the
// console waits for input or, in the monitor, for nothing else. Beside them
// the two options of the screen that any mode takes: --timestamps on the
// count lines and --no-clear between words.
#pragma once

#include <cstdint>

struct LiveOptions {
    bool live;
    bool monitor;
    bool timestamps;
    bool no_clear;
    std::uint32_t duration_ms; // the monitor's; 0 for until a stop signal
};

// Sets the core's hooks for what the options ask.
void live_start(const LiveOptions& options);
bool live_requested();

// Until standard input can be read (or an interrupt is pending, or woken,
// when given, says so): what the adapter holds meanwhile is shown, after
// hide() and followed by show(), so that a line editor can take its prompt
// away and draw it again.
void live_await_input(void (*hide)(), void (*show)(), bool (*woken)() = nullptr);

// Ctrl-C at the prompt with nothing typed: the run ends as a stop signal
// ends it.
[[noreturn]] void live_end_by_interrupt();
