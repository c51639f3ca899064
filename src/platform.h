// The few services the core takes from the operating system. Each folder in
// platform/ implements all four; the build picks one at link time. What each
// must do is checked for every folder by tests/contract.
#pragma once

#include <cstdint>

// Milliseconds from an arbitrary start, never going back; wraps at 2^32, so
// the core measures only differences (now - start, unsigned). A test clock
// stands still except while the core sleeps.
std::uint32_t platform_clock_ms();

// Sleeps until about ms milliseconds have passed, in one sleep where the
// system allows, so that a wait costs the processor nothing while it lasts.
// It may end late by the system's timer step; a caller that needs the full
// time measures with platform_clock_ms() and sleeps again for the rest.
// 0 returns at once. The virtual clock moves by exactly ms.
void platform_sleep_ms(std::uint32_t ms);

// Clears the operator's console. Standard output is flushed first; when it is
// not a terminal, one form feed ('\f') is written instead, so that each clear
// stays visible in a log or a pipe (the golden transcripts hold them).
void platform_clear_console();

// The operating system's code for the last failed system call (errno,
// GetLastError), for the core to print beside a failed write.
std::uint32_t platform_last_error();
