// A clock for tests: it stands still until the core waits, and every sleep
// moves it by the time asked, so long time-outs pass at once and exactly.
#pragma once

#include <cstdint>

void virtual_clock_set(std::uint32_t ms);
std::uint32_t virtual_clock_now();
// What platform_last_error() reports.
void virtual_last_error_set(std::uint32_t code);
