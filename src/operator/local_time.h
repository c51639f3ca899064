// The local time to the millisecond, for the session log and the count
// lines of --timestamps.
#pragma once

#include <cstddef>
#include <ctime>

// One kind of stamp: its strftime format (seconds last), and the text of
// the last second it was worked out for.
struct LocalStamp {
    const char* format;
    std::time_t second = -1;
    char text[32] = {};
};

// Writes the time now into text as stamp's format followed by ".mmm";
// returns text. The local time is worked out again only when the second
// changes: a burst of lines costs one conversion, not one each.
const char* local_time_text(LocalStamp& stamp, char* text, std::size_t size);
