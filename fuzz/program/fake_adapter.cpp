#include "fake_adapter.h"

#include "d2xx.h"
#include "ftdi.h"
#include "platform.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <deque>

namespace fake {

namespace {

struct Arrival {
    std::uint32_t at;
    std::uint8_t byte;
};

struct State {
    Mode mode = Mode::poison;
    Script script;
    std::size_t op = 0; // next byte of script.ops
    bool open = false;
    bool closed = false;
    std::deque<Arrival> queue;
    std::uint32_t reported = 0; // what the last FT_GetStatus said
    std::uint32_t arrival_clock = 0;
    std::size_t calls = 0;
    std::size_t delivered = 0;
    // Misbehaviour armed by the script for the next calls of a kind.
    unsigned status_failures = 0;
    FT_STATUS status_failure = FT_IO_ERROR;
    unsigned read_failures = 0;
    unsigned short_reads = 0;
    std::uint32_t short_read_size = 1;
    unsigned zero_reads = 0;
    unsigned write_failures = 0;
    unsigned short_writes = 0;
    std::uint32_t overreport = 0;
    std::uint8_t latency = 16;
    std::vector<std::vector<std::uint8_t>> writes;
};

State state;
int the_device;
FT_HANDLE const the_handle = &the_device;

std::uint8_t next_op() {
    return state.op < state.script.ops_size ? state.script.ops[state.op++] : 0;
}
bool ops_left() {
    return state.op < state.script.ops_size;
}

void count_call() {
    if (++state.calls > state.script.call_limit) {
        fake_broken("the console made far more adapter calls than any run needs");
    }
}

void check_handle(FT_HANDLE handle) {
    if (state.closed) {
        fake_broken("an adapter call after FT_Close");
    }
    if (!state.open || handle != the_handle) {
        fake_broken("an adapter call with a handle FT_Open did not give");
    }
}

void require(const void* pointer) {
    if (pointer == nullptr) {
        fake_broken("a required pointer passed as null");
    }
}

// Takes the script's next instruction, once per FT_GetStatus: the script runs
// as the console polls, so its timing follows the console's own.
void step_script() {
    if (!ops_left()) {
        return;
    }
    const std::uint8_t op = next_op();
    switch (op % 8) {
    case 0:
    case 1: { // bytes arriving: count, then spacing in ticks
        const unsigned count = next_op() % 64 + 1;
        const std::uint32_t spacing = next_op() % 40;
        const std::uint32_t now = platform_clock_ms();
        std::uint32_t at = std::max(now, state.arrival_clock) + (op >> 3);
        for (unsigned i = 0; i < count && ops_left(); ++i) {
            state.queue.push_back({at, next_op()});
            at += spacing;
        }
        state.arrival_clock = at;
        break;
    }
    case 2:
        state.status_failures = next_op() % 3 + 1;
        state.status_failure = next_op() % 20 + 1;
        break;
    case 3:
        state.read_failures = 1;
        break;
    case 4:
        state.short_reads = next_op() % 8 + 1;
        state.short_read_size = next_op() % 16 + 1;
        break;
    case 5:
        state.zero_reads = next_op() % 4 + 1;
        break;
    case 6:
        if (op & 0x80) {
            state.write_failures = 1;
        } else {
            state.short_writes = 1;
        }
        break;
    case 7:
        state.overreport = next_op() % 8 + 1;
        break;
    }
}

std::uint32_t readable() {
    const std::uint32_t now = platform_clock_ms();
    std::uint32_t count = 0;
    for (const Arrival& a : state.queue) {
        if (a.at > now) {
            break;
        }
        ++count;
    }
    return count;
}

} // namespace

void reset(Mode mode, const Script& script) {
    ASAN_UNPOISON_MEMORY_REGION(rs232_in, rs232_in_size);
    state = State{};
    state.mode = mode;
    state.script = script;
}

const std::vector<std::vector<std::uint8_t>>& writes() {
    return state.writes;
}
std::size_t calls() {
    return state.calls;
}
std::size_t bytes_delivered() {
    return state.delivered;
}
bool is_open() {
    return state.open;
}

} // namespace fake

using namespace fake;

extern "C" {

FT_STATUS D2XX_API FT_Open(int deviceNumber, FT_HANDLE* pHandle) {
    count_call();
    require(pHandle);
    if (state.open) {
        fake_broken("FT_Open of an adapter this console already holds");
    }
    if (deviceNumber != 0) {
        return FT_DEVICE_NOT_FOUND;
    }
    if (state.script.open_fails) {
        return FT_DEVICE_NOT_OPENED;
    }
    state.open = true;
    *pHandle = the_handle;
    return FT_OK;
}

FT_STATUS D2XX_API FT_OpenEx(void*, std::uint32_t, FT_HANDLE*) {
    fake_broken("FT_OpenEx without --serial");
}

FT_STATUS D2XX_API FT_CreateDeviceInfoList(std::uint32_t*) {
    fake_broken("FT_CreateDeviceInfoList without --list");
}

FT_STATUS D2XX_API FT_GetDeviceInfoDetail(std::uint32_t, std::uint32_t*, std::uint32_t*,
                                          std::uint32_t*, std::uint32_t*, char*, char*,
                                          FT_HANDLE*) {
    fake_broken("FT_GetDeviceInfoDetail without --list");
}

FT_STATUS D2XX_API FT_GetComPortNumber(FT_HANDLE ftHandle, std::int32_t* lplComPortNumber) {
    count_call();
    check_handle(ftHandle);
    require(lplComPortNumber);
    if (state.script.com_port_fails) {
        return FT_IO_ERROR;
    }
    *lplComPortNumber = state.script.com_port;
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice,
                                    std::uint32_t* lpdwID, char* pcSerialNumber,
                                    char* pcDescription, void*) {
    count_call();
    check_handle(ftHandle);
    require(lpftDevice);
    require(lpdwID);
    require(pcSerialNumber);
    require(pcDescription);
    if (state.script.device_info_fails) {
        return FT_IO_ERROR;
    }
    *lpftDevice = state.script.type;
    *lpdwID = 0x04036001;
    // Every byte of both documented sizes is written: a smaller buffer trips
    // AddressSanitizer.
    std::memset(pcSerialNumber, 'S', FT_SERIAL_NUMBER_SIZE);
    pcSerialNumber[FT_SERIAL_NUMBER_SIZE - 1] = '\0';
    std::memset(pcDescription, 0, FT_DESCRIPTION_SIZE);
    const std::vector<char>& text = state.script.description;
    d2xx_copy_text(pcDescription, FT_DESCRIPTION_SIZE, text.data(), text.size());
    return FT_OK;
}

FT_STATUS D2XX_API FT_SetBaudRate(FT_HANDLE ftHandle, std::uint32_t dwBaudRate) {
    count_call();
    check_handle(ftHandle);
    return dwBaudRate == 0 ? FT_INVALID_BAUD_RATE : FT_OK;
}

FT_STATUS D2XX_API FT_SetDataCharacteristics(FT_HANDLE ftHandle, std::uint8_t uWordLength,
                                             std::uint8_t uStopBits, std::uint8_t uParity) {
    count_call();
    check_handle(ftHandle);
    return ft_known_data_characteristics(uWordLength, uStopBits, uParity) ? FT_OK
                                                                          : FT_INVALID_PARAMETER;
}

FT_STATUS D2XX_API FT_SetTimeouts(FT_HANDLE ftHandle, std::uint32_t, std::uint32_t) {
    count_call();
    check_handle(ftHandle);
    return FT_OK;
}

FT_STATUS D2XX_API FT_SetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t ucLatency) {
    count_call();
    check_handle(ftHandle);
    if (ucLatency < 2) {
        return FT_INVALID_PARAMETER;
    }
    state.latency = ucLatency;
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t* pucLatency) {
    count_call();
    check_handle(ftHandle);
    require(pucLatency);
    *pucLatency = state.latency;
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* lpdwAmountInRxQueue,
                                std::uint32_t* lpdwAmountInTxQueue,
                                std::uint32_t* lpdwEventStatus) {
    count_call();
    check_handle(ftHandle);
    require(lpdwAmountInRxQueue);
    require(lpdwAmountInTxQueue);
    require(lpdwEventStatus);
    step_script();
    state.reported = 0;
    if (state.status_failures > 0) {
        --state.status_failures;
        return state.status_failure;
    }
    std::uint32_t count = readable() + state.overreport;
    state.overreport = 0;
    if (state.mode == Mode::stall && platform_clock_ms() >= state.script.stall_from) {
        count += state.script.phantom;
    }
    state.reported = count;
    *lpdwAmountInRxQueue = count;
    *lpdwAmountInTxQueue = 0;
    *lpdwEventStatus = 0;
    return FT_OK;
}

FT_STATUS D2XX_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                           std::uint32_t* lpdwBytesReturned) {
    count_call();
    check_handle(ftHandle);
    require(lpBuffer);
    require(lpdwBytesReturned);
    if (dwBytesToRead > state.reported) {
        fake_broken("FT_Read of more bytes than FT_GetStatus reported");
    }
    auto* into = static_cast<std::uint8_t*>(lpBuffer);
    const bool in_receive_buffer = into >= rs232_in && into < rs232_in + rs232_in_size;
    if (state.mode == Mode::poison && into == rs232_in) {
        // A drain or a read starts over: nothing of the buffer is there yet.
        ASAN_POISON_MEMORY_REGION(rs232_in, rs232_in_size);
    }
    if (in_receive_buffer && dwBytesToRead > rs232_in_size - (into - rs232_in)) {
        fake_broken("FT_Read asked for more than the receive buffer holds");
    }
    // The destination holds dwBytesToRead bytes: its last one must be ours.
    if (dwBytesToRead > 0) {
        ASAN_UNPOISON_MEMORY_REGION(into, dwBytesToRead);
        into[dwBytesToRead - 1] = into[dwBytesToRead - 1];
    }
    std::uint32_t wanted = std::min(dwBytesToRead, readable());
    if (state.zero_reads > 0) {
        --state.zero_reads;
        wanted = 0;
    } else if (state.short_reads > 0) {
        --state.short_reads;
        wanted = std::min(wanted, state.short_read_size);
    }
    FT_STATUS status = FT_OK;
    if (state.read_failures > 0) {
        --state.read_failures;
        status = FT_IO_ERROR;
    }
    for (std::uint32_t i = 0; i < wanted; ++i) {
        into[i] = state.queue.front().byte;
        state.queue.pop_front();
    }
    state.delivered += wanted;
    if (state.mode == Mode::poison && in_receive_buffer) {
        // What this read did not hand over is not there.
        ASAN_POISON_MEMORY_REGION(into + wanted, rs232_in + rs232_in_size - (into + wanted));
    }
    state.reported -= std::min(state.reported, wanted);
    *lpdwBytesReturned = wanted;
    return status;
}

FT_STATUS D2XX_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToWrite,
                            std::uint32_t* lpdwBytesWritten) {
    count_call();
    check_handle(ftHandle);
    require(lpBuffer);
    require(lpdwBytesWritten);
    const auto* from = static_cast<const std::uint8_t*>(lpBuffer);
    state.writes.emplace_back(from, from + dwBytesToWrite);
    if (state.write_failures > 0) {
        --state.write_failures;
        return FT_IO_ERROR;
    }
    std::uint32_t written = dwBytesToWrite;
    if (state.short_writes > 0 && written > 0) {
        --state.short_writes;
        written -= 1;
    }
    *lpdwBytesWritten = written;
    return FT_OK;
}

FT_STATUS D2XX_API FT_Close(FT_HANDLE ftHandle) {
    count_call();
    check_handle(ftHandle);
    state.open = false;
    state.closed = true;
    return FT_OK;
}

} // extern "C"

// Its failures pass: it is never unplugged.
bool d2xx_adapter_gone(FT_HANDLE ftHandle) {
    check_handle(ftHandle);
    return false;
}

// The script runs as the console polls, so it polls.
FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t) {
    count_call();
    check_handle(ftHandle);
    return FT_NOT_SUPPORTED;
}
