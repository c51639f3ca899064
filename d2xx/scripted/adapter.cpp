#include "environment.h"
#include "platform.h"
#include "scripted_adapter.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>

namespace scripted {
namespace {

struct Rule {
    Call call;
    FT_STATUS status;
    unsigned nth;
    bool reports_bytes;
};

struct Chunk {
    std::uint32_t at;
    std::vector<std::uint8_t> bytes;
    std::size_t taken;
};

struct Reply {
    std::vector<std::uint8_t> bytes;
    std::uint32_t delay, chunk, gap;
};

struct Adapter {
    std::vector<Rule> rules;
    std::array<unsigned, call_kinds> counts{};
    // Kept in order of arrival, so what is readable now is always a prefix.
    std::deque<Chunk> queue;
    std::vector<Reply> replies;
    std::size_t replies_sent = 0;
    std::uint32_t overreport_from = 0;
    std::uint32_t overreported = 0;
    std::uint32_t unplugged_from = UINT32_MAX;
    std::int32_t com_port = 3;
    FT_DEVICE type = FT_DEVICE_232R;
    std::string description = "Scripted Adapter";
    std::string serial = "SCRIPT01";
    std::uint32_t id = 0x04036001;
    bool open = false;
    std::uint8_t latency_at_open = Line{}.latency;
    Line line;
    std::vector<Call> calls;
    std::vector<std::vector<std::uint8_t>> writes;
};

Adapter adapter;

// Only its address matters: a handle that no real library would hand out.
int the_device;

struct Outcome {
    FT_STATUS status;
    bool reports_bytes;
};

bool is_open(FT_HANDLE handle) {
    return handle == &the_device && adapter.open;
}

bool unplugged() {
    return platform_clock_ms() >= adapter.unplugged_from;
}

Outcome enter(Call call) {
    if (adapter.calls.size() < call_log_size) {
        adapter.calls.push_back(call);
    }
    const unsigned nth = ++adapter.counts[static_cast<std::size_t>(call)];
    if (unplugged() && call != Call::Close) {
        const bool opening = call == Call::Open || call == Call::OpenEx;
        return {opening ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR, false};
    }
    // The latest rule wins, so a test can override an earlier one.
    for (auto rule = adapter.rules.rbegin(); rule != adapter.rules.rend(); ++rule) {
        if (rule->call == call && (rule->nth == 0 || rule->nth == nth)) {
            return {rule->status, rule->reports_bytes};
        }
    }
    return {FT_OK, false};
}

std::uint32_t readable() {
    const std::uint32_t now = platform_clock_ms();
    std::size_t count = 0;
    for (const Chunk& chunk : adapter.queue) {
        if (chunk.at > now) {
            break;
        }
        count += chunk.bytes.size() - chunk.taken;
    }
    return static_cast<std::uint32_t>(count);
}

std::uint32_t take(std::uint8_t* into, std::uint32_t wanted) {
    const std::uint32_t count = std::min(wanted, readable());
    for (std::uint32_t done = 0; done < count;) {
        Chunk& chunk = adapter.queue.front();
        const std::size_t part =
            std::min<std::size_t>(count - done, chunk.bytes.size() - chunk.taken);
        std::memcpy(into + done, chunk.bytes.data() + chunk.taken, part);
        chunk.taken += part;
        done += static_cast<std::uint32_t>(part);
        if (chunk.taken == chunk.bytes.size()) {
            adapter.queue.pop_front();
        }
    }
    return count;
}

} // namespace

void reset() {
    adapter = Adapter{};
}

FT_HANDLE reset_opened() {
    reset();
    adapter.open = true;
    return &the_device;
}

void fail(Call call, FT_STATUS status, unsigned nth, bool reports_bytes) {
    adapter.rules.push_back({call, status, nth, reports_bytes});
}

void arrive(std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        return;
    }
    auto later = std::upper_bound(adapter.queue.begin(), adapter.queue.end(), at,
                                  [](std::uint32_t tick, const Chunk& c) { return tick < c.at; });
    adapter.queue.insert(later, Chunk{at, bytes, 0});
}

void reply(const std::vector<std::uint8_t>& bytes, std::uint32_t delay, std::uint32_t chunk,
           std::uint32_t gap) {
    adapter.replies.push_back({bytes, delay, chunk, gap});
}

void overreport(std::uint32_t from, std::uint32_t count) {
    adapter.overreport_from = from;
    adapter.overreported = count;
}

void unplug(std::uint32_t at) {
    adapter.unplugged_from = at;
}

void set_latency_at_open(std::uint8_t ms) {
    adapter.latency_at_open = ms;
}

void set_com_port(std::int32_t port) {
    adapter.com_port = port;
}

void set_device(FT_DEVICE type, const std::string& description, const std::string& serial,
                std::uint32_t id) {
    adapter.type = type;
    adapter.description = description;
    adapter.serial = serial;
    adapter.id = id;
}

const Line& line() {
    return adapter.line;
}
const std::vector<Call>& calls() {
    return adapter.calls;
}
unsigned count(Call call) {
    return adapter.counts[static_cast<std::size_t>(call)];
}
const std::vector<std::vector<std::uint8_t>>& writes() {
    return adapter.writes;
}

std::size_t unread() {
    std::size_t count = 0;
    for (const Chunk& chunk : adapter.queue) {
        count += chunk.bytes.size() - chunk.taken;
    }
    return count;
}

namespace {

// What the radio sends back once a write has reached it.
void queue_reply(std::uint32_t written_at) {
    if (adapter.replies_sent == adapter.replies.size()) {
        return;
    }
    const Reply answer = adapter.replies[adapter.replies_sent++];
    const std::size_t size = answer.chunk == 0 ? answer.bytes.size() : answer.chunk;
    std::uint32_t at = written_at + answer.delay;
    for (std::size_t from = 0; from < answer.bytes.size(); from += size, at += answer.gap) {
        const std::size_t to = std::min(answer.bytes.size(), from + size);
        arrive(at, std::vector<std::uint8_t>(answer.bytes.begin() + static_cast<long>(from),
                                             answer.bytes.begin() + static_cast<long>(to)));
    }
}

} // namespace
} // namespace scripted

using scripted::adapter;
using scripted::Call;
using scripted::enter;
using scripted::is_open;

extern "C" {

// Every call is recorded and counted first; then the contract's checks, then
// the scenario's failures.

FT_STATUS D2XX_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    const bool scenario_read = scripted::environment_open();
    const FT_STATUS status = enter(Call::Open).status;
    if (!scenario_read) {
        return FT_OTHER_ERROR;
    }
    if (pHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (status != FT_OK) {
        return status;
    }
    // One adapter is attached.
    if (deviceNumber != 0) {
        return FT_DEVICE_NOT_FOUND;
    }
    if (adapter.open) {
        return FT_DEVICE_NOT_OPENED;
    }
    adapter.open = true;
    adapter.line.latency = adapter.latency_at_open;
    *pHandle = &scripted::the_device;
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetComPortNumber(FT_HANDLE ftHandle, std::int32_t* lplComPortNumber) {
    const FT_STATUS status = enter(Call::GetComPortNumber).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lplComPortNumber == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (status == FT_OK) {
        *lplComPortNumber = adapter.com_port;
    }
    return status;
}

FT_STATUS D2XX_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice,
                                    std::uint32_t* lpdwID, char* pcSerialNumber,
                                    char* pcDescription, void*) {
    const FT_STATUS status = enter(Call::GetDeviceInfo).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpftDevice == nullptr || lpdwID == nullptr || pcSerialNumber == nullptr ||
        pcDescription == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (status != FT_OK) {
        return status;
    }
    *lpftDevice = adapter.type;
    *lpdwID = adapter.id;
    d2xx_copy_text(pcSerialNumber, FT_SERIAL_NUMBER_SIZE, adapter.serial.data(),
                   adapter.serial.size());
    d2xx_copy_text(pcDescription, FT_DESCRIPTION_SIZE, adapter.description.data(),
                   adapter.description.size());
    return FT_OK;
}

FT_STATUS D2XX_API FT_SetBaudRate(FT_HANDLE ftHandle, std::uint32_t dwBaudRate) {
    const FT_STATUS status = enter(Call::SetBaudRate).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    // Any rate but none at all.
    if (dwBaudRate == 0) {
        return FT_INVALID_BAUD_RATE;
    }
    if (status == FT_OK) {
        adapter.line.baud = dwBaudRate;
    }
    return status;
}

FT_STATUS D2XX_API FT_SetDataCharacteristics(FT_HANDLE ftHandle, std::uint8_t uWordLength,
                                             std::uint8_t uStopBits, std::uint8_t uParity) {
    const FT_STATUS status = enter(Call::SetDataCharacteristics).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (!ft_known_data_characteristics(uWordLength, uStopBits, uParity)) {
        return FT_INVALID_PARAMETER;
    }
    if (status == FT_OK) {
        adapter.line.word_length = uWordLength;
        adapter.line.stop_bits = uStopBits;
        adapter.line.parity = uParity;
    }
    return status;
}

FT_STATUS D2XX_API FT_SetTimeouts(FT_HANDLE ftHandle, std::uint32_t dwReadTimeout,
                                  std::uint32_t dwWriteTimeout) {
    const FT_STATUS status = enter(Call::SetTimeouts).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (status == FT_OK) {
        adapter.line.read_timeout = dwReadTimeout;
        adapter.line.write_timeout = dwWriteTimeout;
    }
    return status;
}

FT_STATUS D2XX_API FT_SetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t ucLatency) {
    const FT_STATUS status = enter(Call::SetLatencyTimer).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (ucLatency < d2xx_latency_least) {
        return FT_INVALID_PARAMETER;
    }
    if (status == FT_OK) {
        adapter.line.latency = ucLatency;
    }
    return status;
}

FT_STATUS D2XX_API FT_GetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t* pucLatency) {
    const FT_STATUS status = enter(Call::GetLatencyTimer).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (pucLatency == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (status == FT_OK) {
        *pucLatency = adapter.line.latency;
    }
    return status;
}

FT_STATUS D2XX_API FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* lpdwAmountInRxQueue,
                                std::uint32_t* lpdwAmountInTxQueue,
                                std::uint32_t* lpdwEventStatus) {
    const FT_STATUS status = enter(Call::GetStatus).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpdwAmountInRxQueue == nullptr || lpdwAmountInTxQueue == nullptr ||
        lpdwEventStatus == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (status != FT_OK) {
        return status;
    }
    *lpdwAmountInRxQueue = scripted::readable();
    if (platform_clock_ms() >= scripted::adapter.overreport_from) {
        *lpdwAmountInRxQueue += scripted::adapter.overreported;
    }
    // Writes leave at once and no events are armed.
    *lpdwAmountInTxQueue = 0;
    *lpdwEventStatus = 0;
    return FT_OK;
}

FT_STATUS D2XX_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                           std::uint32_t* lpdwBytesReturned) {
    const scripted::Outcome outcome = enter(Call::Read);
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpBuffer == nullptr || lpdwBytesReturned == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *lpdwBytesReturned = 0;
    if (outcome.status == FT_OK || outcome.reports_bytes) {
        *lpdwBytesReturned = scripted::take(static_cast<std::uint8_t*>(lpBuffer), dwBytesToRead);
    }
    return outcome.status;
}

FT_STATUS D2XX_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToWrite,
                            std::uint32_t* lpdwBytesWritten) {
    const FT_STATUS status = enter(Call::Write).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (lpBuffer == nullptr || lpdwBytesWritten == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *lpdwBytesWritten = 0;
    // Nothing reaches the radio, so nothing answers.
    if (dwBytesToWrite == 0) {
        return status;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(lpBuffer);
    adapter.writes.emplace_back(bytes, bytes + dwBytesToWrite);
    if (status != FT_OK) {
        return status;
    }
    *lpdwBytesWritten = dwBytesToWrite;
    scripted::queue_reply(platform_clock_ms());
    return FT_OK;
}

FT_STATUS D2XX_API FT_Close(FT_HANDLE ftHandle) {
    const FT_STATUS status = enter(Call::Close).status;
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    scripted::environment_close();
    if (status == FT_OK) {
        adapter.open = false;
    }
    return status;
}

FT_STATUS D2XX_API FT_OpenEx(void* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle) {
    const bool scenario_read = scripted::environment_open();
    const FT_STATUS status = enter(Call::OpenEx).status;
    if (!scenario_read) {
        return FT_OTHER_ERROR;
    }
    const bool by_name = dwFlags == FT_OPEN_BY_SERIAL_NUMBER || dwFlags == FT_OPEN_BY_DESCRIPTION;
    if (pHandle == nullptr || (by_name && pvArg1 == nullptr) ||
        (!by_name && dwFlags != FT_OPEN_BY_LOCATION)) {
        return FT_INVALID_PARAMETER;
    }
    if (status != FT_OK) {
        return status;
    }
    // Its location is 0, passed as the pointer's value.
    const char* name = static_cast<const char*>(pvArg1);
    const bool found =
        dwFlags == FT_OPEN_BY_LOCATION
            ? pvArg1 == nullptr
            : (dwFlags == FT_OPEN_BY_SERIAL_NUMBER ? adapter.serial : adapter.description) == name;
    if (!found) {
        return FT_DEVICE_NOT_FOUND;
    }
    if (adapter.open) {
        return FT_DEVICE_NOT_OPENED;
    }
    adapter.open = true;
    adapter.line.latency = adapter.latency_at_open;
    *pHandle = &scripted::the_device;
    return FT_OK;
}

FT_STATUS D2XX_API FT_CreateDeviceInfoList(std::uint32_t* lpdwNumDevs) {
    const bool scenario_read = scripted::environment_open();
    const FT_STATUS status = enter(Call::CreateDeviceInfoList).status;
    if (!scenario_read) {
        return FT_OTHER_ERROR;
    }
    if (lpdwNumDevs == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (status == FT_OK) {
        *lpdwNumDevs = 1;
    }
    return status;
}

FT_STATUS D2XX_API FT_GetDeviceInfoDetail(std::uint32_t dwIndex, std::uint32_t* lpdwFlags,
                                          std::uint32_t* lpdwType, std::uint32_t* lpdwID,
                                          std::uint32_t* lpdwLocId, char* pcSerialNumber,
                                          char* pcDescription, FT_HANDLE* pftHandle) {
    const FT_STATUS status = enter(Call::GetDeviceInfoDetail).status;
    if (lpdwFlags == nullptr || lpdwType == nullptr || lpdwID == nullptr || lpdwLocId == nullptr ||
        pcSerialNumber == nullptr || pcDescription == nullptr || pftHandle == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    if (status != FT_OK) {
        return status;
    }
    if (dwIndex != 0) {
        return FT_DEVICE_NOT_FOUND;
    }
    *lpdwFlags = adapter.open ? std::uint32_t{FT_FLAGS_OPENED} : 0u;
    *lpdwType = adapter.type;
    *lpdwID = adapter.id;
    *lpdwLocId = 0;
    d2xx_copy_text(pcSerialNumber, FT_SERIAL_NUMBER_SIZE, adapter.serial.data(),
                   adapter.serial.size());
    d2xx_copy_text(pcDescription, FT_DESCRIPTION_SIZE, adapter.description.data(),
                   adapter.description.size());
    *pftHandle = adapter.open ? &scripted::the_device : nullptr;
    return FT_OK;
}
}

// Bytes arrive here only as the clock is moved by the core's own sleeps, so
// the core polls.
FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t) {
    return is_open(ftHandle) ? FT_NOT_SUPPORTED : FT_INVALID_HANDLE;
}

FT_STATUS d2xx_wait_for_receive_or_input(FT_HANDLE ftHandle, std::uint32_t ms) {
    return d2xx_wait_for_receive(ftHandle, ms);
}

bool d2xx_adapter_gone(FT_HANDLE ftHandle) {
    return is_open(ftHandle) && scripted::unplugged();
}
