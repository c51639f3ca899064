// The local time to the millisecond, for the session log and the count
// lines of --timestamps.
#pragma once

#include <cstddef>

// Writes the time now as format (strftime's, seconds last) followed by
// ".mmm" into text; returns text.
const char* local_time_text(char* text, std::size_t size, const char* format);
