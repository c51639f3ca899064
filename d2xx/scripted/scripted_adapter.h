// A D2XX back end that tests drive: which call fails with which status and
// when, which bytes arrive at which tick and in which chunks, what was written.
// Time is the platform clock, so with platform/virtual every run is exact.
#pragma once

#include "d2xx.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scripted {

enum class Call {
    Open,
    GetComPortNumber,
    GetDeviceInfo,
    SetBaudRate,
    SetDataCharacteristics,
    SetTimeouts,
    GetStatus,
    Read,
    Write,
    Close,
    OpenEx,
    CreateDeviceInfoList,
    GetDeviceInfoDetail,
    SetLatencyTimer,
    GetLatencyTimer,
};
inline constexpr int call_kinds = 15;

// Back to a fresh adapter, not open: every call succeeds, nothing arrives,
// nothing was written, latency timer 16 ms, COM port 3, type FT_DEVICE_232R, description "Scripted
// Adapter", serial number "SCRIPT01", location 0; it is the only adapter
// attached (index 0). The calls keep the contract in d2xx.h (handles,
// pointers, the line codes; any baud rate but 0) before the scenario's
// failures apply.
void reset();
// reset(), and the adapter open as FT_Open would leave it, without the call:
// for tests of the core past its start-up. Returns the handle.
FT_HANDLE reset_opened();

// From now on the nth call (1-based, counted from reset) of this kind returns
// status; nth 0 makes every call of this kind return it. A failing Read still
// reports (and consumes) the bytes it was asked for when reports_bytes is set.
void fail(Call call, FT_STATUS status, unsigned nth = 0, bool reports_bytes = false);

// These bytes become readable at tick `at`, as one chunk.
void arrive(std::uint32_t at, const std::vector<std::uint8_t>& bytes);

// Answers to writes, in order: the kth successful write queues the kth reply
// (a failed write never reached the radio), readable `delay` ticks after the
// write, split in chunks of `chunk` bytes (0: one chunk) that arrive `gap`
// ticks apart.
void reply(const std::vector<std::uint8_t>& bytes, std::uint32_t delay = 5, std::uint32_t chunk = 0,
           std::uint32_t gap = 0);

// From tick `from` on, FT_GetStatus reports `count` bytes more than FT_Read
// will ever hand over, as a faulty adapter or driver might.
void overreport(std::uint32_t from, std::uint32_t count);

// From tick `at` on the adapter is gone, as if unplugged: every call on its
// handle but FT_Close fails with FT_IO_ERROR, it cannot be opened again, and
// d2xx_adapter_gone says so.
void unplug(std::uint32_t at);

// The latency timer the adapter has at each open, as a driver keeps one set
// before the program ran.
void set_latency_at_open(std::uint8_t ms);

void set_com_port(std::int32_t port);
void set_device(FT_DEVICE type, const std::string& description,
                const std::string& serial = "SCRIPT01", std::uint32_t id = 0x04036001);

struct Line {
    std::uint32_t baud = 0;
    std::uint8_t word_length = 0, stop_bits = 0, parity = 0;
    std::uint32_t read_timeout = 0, write_timeout = 0;
    std::uint8_t latency = 16; // the chip's default, again at each open; it takes 2 to 255
};
const Line& line();

// The first calls made since reset, in order, up to call_log_size: enough for
// any test's scenario, and a run of many thousand words stays small.
inline constexpr std::size_t call_log_size = 4096;
const std::vector<Call>& calls();
// How many calls of this kind were made since reset, however many.
unsigned count(Call call);
// Each successful or failed write's bytes, in order.
const std::vector<std::vector<std::uint8_t>>& writes();
// Bytes readable now or later that nobody has read.
std::size_t unread();

// Loads a scenario for a whole program run from a text file, one directive a
// line, '#' starting a comment:
//   fail CALL STATUS [NTH [bytes]]   CALL as in enum Call, e.g. "fail Open 2"
//   comport N
//   device TYPE DESCRIPTION...       rest of the line is the description
//   arrive TICK HEX HEX ...
//   reply DELAY CHUNK GAP HEX HEX ...
//   overreport FROM COUNT
//   unplug TICK
//   latency MS                       the timer at each open, see set_latency_at_open
// Returns false with a message on stderr for a line it cannot read.
bool load_scenario(const char* path);
// Writes every written frame as one line of hex bytes to path.
bool save_writes(const char* path);

} // namespace scripted
