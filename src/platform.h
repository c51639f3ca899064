// The few services the core takes from the operating system. Each folder in
// platform/ implements all four; the build picks one at link time.
#pragma once

#include <cstdint>

// Milliseconds from an arbitrary start; wraps at 2^32.
std::uint32_t platform_clock_ms();

// Gives up the processor for at most one millisecond.
void platform_yield();

// Clears the operator's console.
void platform_clear_console();

// The operating system's code for the last failed call (errno, GetLastError).
std::uint32_t platform_last_error();
