// Frames handed to clients, by API type, for benchmarks that check that none
// was lost on the way: with XBEE_SIM_TALLY naming a file, that file gets one
// line per type as the program ends, "sent 0x92 600", then their wire bytes,
// "bytes 0x92 13200" (delimiter, length and checksum included), one line of
// the bytes the client wrote that the adapter took, "client_bytes 4400",
// one line of its own processor time, "cpu_us 12345", and one of its peak
// resident memory, "peak_rss_kib 3300".
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim_pty {

// Counts the intact frames in bytes the client was handed.
void tally(const std::uint8_t* bytes, std::size_t count);
// Bytes from the client, as the adapter took them.
void tally_from_client(std::size_t count);
// A new client: a frame cut short by the last one is not counted.
void tally_restart();
// Writes the counts when XBEE_SIM_TALLY is set.
void tally_save();

} // namespace sim_pty
