// Reading a transcript back: the raw bytes it shows, in the order shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Shown {
    std::vector<std::uint8_t> bytes;
    unsigned drains = 0;
    unsigned full_drains = 0; // drains of a whole receive buffer
    unsigned reads = 0;
    std::vector<std::string> problems; // reads and drains whose bytes did not all show
};

// Each "%d Bytes in Buffer : " dump, and each read's count line with the dump
// lines under it, of which the first `count` bytes are this read's (the first
// line may run on into what earlier calls left in the buffer).
Shown shown_in(const std::string& out);
