// Standard output for JSON alone: from json_stream_take on, what the console
// prints for the screen goes to the null device, and the stream returned
// writes to the original standard output. Null, with errno, when the
// descriptors could not be set so.
#pragma once

#include <cstdio>

std::FILE* json_stream_take();
