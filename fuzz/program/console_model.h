// What the console must send and how it must end, worked out from its input
// alone: the start-up's key waits, the address file, and the words typed,
// each word's request built as the XBee API defines the three requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace model {

enum class AddressFile { regular, missing, refused };

struct Start {
    bool open_fails = false;
    bool com_port_fails = false;
    std::int32_t com_port = 3;
    AddressFile address_file = AddressFile::regular;
    std::vector<std::uint8_t> address_bytes;
};

struct Outcome {
    int exit_code = 0;
    std::vector<std::vector<std::uint8_t>> frames; // each request, in order
};

Outcome run(const Start& start, const std::vector<std::uint8_t>& input);

} // namespace model
