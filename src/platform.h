// The few services the core takes from the operating system. Each folder in
// platform/ implements all four; the build picks one at link time.
#pragma once

#include <cstdint>

// Milliseconds from an arbitrary start; wraps at 2^32.
std::uint32_t platform_clock_ms();

// Sleeps until about ms milliseconds have passed, in one sleep where the
// system allows, so that a wait costs the processor nothing while it lasts.
// It may end late by the system's timer step; a caller that needs the full
// time measures with platform_clock_ms() and sleeps again for the rest.
// 0 returns at once. The virtual clock moves by exactly ms.
void platform_sleep_ms(std::uint32_t ms);

// Clears the operator's console.
void platform_clear_console();

// The operating system's code for the last failed call (errno, GetLastError).
std::uint32_t platform_last_error();
