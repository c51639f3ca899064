// Reading a transcript back: each drain and read it shows, with its dump lines
// and how each ends, the frames decoded after it, and all their bytes in the
// order shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a dump line ends: a read's verdict on a whole frame, a frame whose rest
// had not arrived, bytes that start no frame; a drain's own line ends bare.
enum class Ending { bare, crc_ok, crc_error, crc_not_checked, not_a_frame };

struct DumpLine {
    std::vector<std::uint8_t> bytes;
    Ending ending = Ending::bare;
};

struct ShownCall {
    bool drain = false;
    std::size_t count = 0; // as the drain or count line says
    // A read's: what stands before and after its count.
    bool buffer_full = false;
    bool no_start_delimiter = false;
    std::string count_ending;
    bool error_reading = false;
    std::vector<DumpLine> lines;
    // API identifiers of the frame titles after it, up to the next drain or read.
    std::vector<unsigned> decoded;
};

struct Shown {
    std::vector<std::uint8_t> bytes;
    unsigned drains = 0;
    unsigned full_drains = 0; // drains of a whole receive buffer
    unsigned reads = 0;
    std::vector<ShownCall> calls;
    std::vector<std::string> problems; // drains and reads whose bytes did not all show
};

Shown shown_in(const std::string& out);
