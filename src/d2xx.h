// The calls of FTDI's D2XX library that the terminal uses, declared from their
// documented signatures. The core calls nothing else of an adapter, so it
// links unchanged against the vendor's FTD2XX.dll or any back end in d2xx/.
//
// The contract every back end keeps, checked for each of them by
// tests/contract:
//
// Handles. FT_Open gives out a handle; it stays valid until FT_Close takes it
// back. Any other handle (null, one never given out, one already closed) makes
// every call but FT_Open return FT_INVALID_HANDLE and do nothing else. The
// handle is checked before anything else.
//
// Pointers. Every pointer argument is required except FT_GetDeviceInfo's
// pvDummy, which is ignored, and FT_OpenEx's pvArg1 when it carries a location
// as its value. A null one makes the call return
// FT_INVALID_PARAMETER and do nothing else, also when a count of zero would
// not use it. Pointers are checked after the handle and before the values.
//
// Results. A call that fails leaves its outputs alone unless its own comment
// says otherwise. One adapter is held by one opener at a time.
//
// What the core relies on: FT_GetStatus's receive count; FT_Read of at most
// that many returns them at once; FT_Write of a whole frame writes it whole;
// every failure is a status other than FT_OK.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define D2XX_API __stdcall
#else
#define D2XX_API
#endif

// D2XX's ULONG, DWORD and LONG are 32 bits on every platform it supports.
using FT_HANDLE = void*;
using FT_STATUS = std::uint32_t;
using FT_DEVICE = std::uint32_t;

enum : FT_STATUS {
    FT_OK = 0,
    FT_INVALID_HANDLE = 1,
    FT_DEVICE_NOT_FOUND = 2,
    FT_DEVICE_NOT_OPENED = 3,
    FT_IO_ERROR = 4,
    FT_INSUFFICIENT_RESOURCES = 5,
    FT_INVALID_PARAMETER = 6,
    FT_INVALID_BAUD_RATE = 7,
    FT_DEVICE_NOT_OPENED_FOR_ERASE = 8,
    FT_DEVICE_NOT_OPENED_FOR_WRITE = 9,
    FT_FAILED_TO_WRITE_DEVICE = 10,
    FT_EEPROM_READ_FAILED = 11,
    FT_EEPROM_WRITE_FAILED = 12,
    FT_EEPROM_ERASE_FAILED = 13,
    FT_EEPROM_NOT_PRESENT = 14,
    FT_EEPROM_NOT_PROGRAMMED = 15,
    FT_INVALID_ARGS = 16,
    FT_NOT_SUPPORTED = 17,
    FT_OTHER_ERROR = 18,
    FT_DEVICE_LIST_NOT_READY = 19,
};

enum : FT_DEVICE {
    FT_DEVICE_BM = 0,
    FT_DEVICE_AM = 1,
    FT_DEVICE_100AX = 2,
    FT_DEVICE_UNKNOWN = 3,
    FT_DEVICE_2232C = 4,
    FT_DEVICE_232R = 5,
    FT_DEVICE_2232H = 6,
    FT_DEVICE_4232H = 7,
    FT_DEVICE_232H = 8,
    FT_DEVICE_X_SERIES = 9,
};

enum : std::uint8_t {
    FT_BITS_7 = 7,
    FT_BITS_8 = 8,
    FT_STOP_BITS_1 = 0,
    FT_STOP_BITS_2 = 2,
    FT_PARITY_NONE = 0,
    FT_PARITY_ODD = 1,
    FT_PARITY_EVEN = 2,
    FT_PARITY_MARK = 3,
    FT_PARITY_SPACE = 4,
};

// The codes FT_SetDataCharacteristics knows; an adapter may make fewer.
constexpr bool ft_known_data_characteristics(std::uint8_t word_length, std::uint8_t stop_bits,
                                             std::uint8_t parity) {
    return (word_length == FT_BITS_7 || word_length == FT_BITS_8) &&
           (stop_bits == FT_STOP_BITS_1 || stop_bits == FT_STOP_BITS_2) &&
           parity <= FT_PARITY_SPACE;
}

// The buffers FT_GetDeviceInfo fills, as the library documents them.
inline constexpr std::size_t FT_SERIAL_NUMBER_SIZE = 16;
inline constexpr std::size_t FT_DESCRIPTION_SIZE = 64;

// How a back end fills one of them: the text cut to fit, always terminated.
inline void d2xx_copy_text(char* buffer, std::size_t size, const char* text, std::size_t length) {
    const std::size_t count = length < size - 1 ? length : size - 1;
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = text[i];
    }
    buffer[count] = '\0';
}

// How FT_OpenEx reads its first argument.
enum : std::uint32_t {
    FT_OPEN_BY_SERIAL_NUMBER = 1, // a NUL-terminated serial number
    FT_OPEN_BY_DESCRIPTION = 2,   // a NUL-terminated product description
    FT_OPEN_BY_LOCATION = 4,      // a location ID, passed as the pointer's value
};

// Bits of an adapter's flags in FT_GetDeviceInfoDetail.
enum : std::uint32_t {
    FT_FLAGS_OPENED = 1, // some process holds the adapter open
    FT_FLAGS_HISPEED = 2,
};

extern "C" {
// Opens adapter deviceNumber (0 is the first) and stores its handle in
// *pHandle. FT_INVALID_PARAMETER: pHandle null. FT_DEVICE_NOT_FOUND: no adapter
// with that number (negative included). FT_DEVICE_NOT_OPENED: the adapter is
// there but cannot be had (held by an opener, this one too, or refused).
// FT_OTHER_ERROR: the back end itself cannot work (no library, no scenario).
// On failure *pHandle is left as it was. Without options the core opens
// adapter 0, once; --list opens each adapter for a moment for its COM port.
FT_STATUS D2XX_API FT_Open(int deviceNumber, FT_HANDLE* pHandle);

// The COM port number Windows gave the adapter, -1 when it has none; other
// systems report a number of their own (the tty's, on Linux). The core prints
// it and says so for -1.
FT_STATUS D2XX_API FT_GetComPortNumber(FT_HANDLE ftHandle, std::int32_t* lplComPortNumber);

// The chip type (FT_DEVICE_*), the USB ID (vendor << 16 | product), and the
// serial number and product description as terminated strings, cut to fit
// pcSerialNumber (FT_SERIAL_NUMBER_SIZE bytes) and pcDescription
// (FT_DESCRIPTION_SIZE bytes); nothing is written past them. pvDummy is
// ignored and may be null. The core prints the type and the description.
FT_STATUS D2XX_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice,
                                    std::uint32_t* lpdwID, char* pcSerialNumber,
                                    char* pcDescription, void* pvDummy);

// FT_INVALID_BAUD_RATE for a rate the adapter cannot make (0 is never one);
// the line keeps its rate then. FT_IO_ERROR when the adapter did not take it.
FT_STATUS D2XX_API FT_SetBaudRate(FT_HANDLE ftHandle, std::uint32_t dwBaudRate);

// Word length FT_BITS_7 or FT_BITS_8, stop bits FT_STOP_BITS_1 or _2, parity
// one of FT_PARITY_*; any other code, or one the adapter cannot make, is
// FT_INVALID_PARAMETER and the line stays as it was. FT_IO_ERROR when the
// adapter did not take them.
FT_STATUS D2XX_API FT_SetDataCharacteristics(FT_HANDLE ftHandle, std::uint8_t uWordLength,
                                             std::uint8_t uStopBits, std::uint8_t uParity);

// How long, in milliseconds, FT_Read waits for the bytes it was asked for and
// FT_Write for room; any value is taken. 300 each until set.
FT_STATUS D2XX_API FT_SetTimeouts(FT_HANDLE ftHandle, std::uint32_t dwReadTimeout,
                                  std::uint32_t dwWriteTimeout);

// The chip's latency timer: how many milliseconds it holds received bytes
// before it hands fewer than a USB packet's worth to the host. D2XX takes 2
// to 255; 1 only where chip and driver allow it, 0 never:
// FT_INVALID_PARAMETER then, the timer as it was. Where only the driver's
// low-latency mode is open to this user (Linux without write access to
// latency_timer), any value sets 1 ms, and one line on standard error says
// so. FT_NOT_SUPPORTED from an adapter without a timer (a pseudo-terminal).
// A timer the system keeps beyond the program (Linux's sysfs value) is put
// back at FT_Close as FT_Open found it; a chip's own setting lasts until it
// is opened again. Without --latency the core never sets it.
FT_STATUS D2XX_API FT_SetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t ucLatency);
// The range every D2XX takes, in milliseconds.
inline constexpr std::uint8_t d2xx_latency_least = 2;
inline constexpr std::uint8_t d2xx_latency_most = 255;

// Stores the latency timer's milliseconds in *pucLatency (16 on a chip
// nobody set). FT_NOT_SUPPORTED as above.
FT_STATUS D2XX_API FT_GetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t* pucLatency);

// Bytes received and not yet read, bytes written and not yet sent, and the
// event flags (0: no events are armed). FT_IO_ERROR once the adapter is gone.
// The core polls the receive count and reads only what it reports.
FT_STATUS D2XX_API FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* lpdwAmountInRxQueue,
                                std::uint32_t* lpdwAmountInTxQueue, std::uint32_t* lpdwEventStatus);

// Reads up to dwBytesToRead bytes into lpBuffer, which holds that many, and
// stores the count read. Returns as soon as that many are there, or when the
// read time-out passes with FT_OK and fewer (none, too); a read of no more
// than FT_GetStatus reported returns at once, and so does a read of 0.
// FT_IO_ERROR once the adapter is gone.
FT_STATUS D2XX_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                           std::uint32_t* lpdwBytesReturned);

// Writes dwBytesToWrite bytes from lpBuffer and stores the count written,
// which is less only when the write time-out passed (still FT_OK). A write of
// 0 sends nothing and succeeds. FT_IO_ERROR once the adapter is gone. The
// core writes one whole frame at a time and prints the count.
FT_STATUS D2XX_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToWrite,
                            std::uint32_t* lpdwBytesWritten);

// Gives the adapter back; the handle is invalid from then on, and the adapter
// can be opened again.
FT_STATUS D2XX_API FT_Close(FT_HANDLE ftHandle);

// Takes a snapshot of the adapters attached and stores their count; the
// indexes of FT_GetDeviceInfoDetail refer to it, and number the adapters as
// FT_Open does. FT_INVALID_PARAMETER: lpdwNumDevs null. --list takes it.
FT_STATUS D2XX_API FT_CreateDeviceInfoList(std::uint32_t* lpdwNumDevs);

// Adapter dwIndex of the last snapshot: its flags (FT_FLAGS_OPENED when this
// process holds it open; another process's hold need not show), chip type
// and USB ID as FT_GetDeviceInfo gives them, a location ID of the back end's
// own (the tty number on Linux), the serial number and description as
// FT_GetDeviceInfo writes them, and the handle this process holds it by
// (null when it holds none). Every pointer is required. FT_DEVICE_NOT_FOUND:
// no such index (also before any snapshot). No handle is taken, so none is
// checked.
FT_STATUS D2XX_API FT_GetDeviceInfoDetail(std::uint32_t dwIndex, std::uint32_t* lpdwFlags,
                                          std::uint32_t* lpdwType, std::uint32_t* lpdwID,
                                          std::uint32_t* lpdwLocId, char* pcSerialNumber,
                                          char* pcDescription, FT_HANDLE* pftHandle);

// Opens the attached adapter that pvArg1 names and stores its handle in
// *pHandle, as FT_Open does. dwFlags FT_OPEN_BY_SERIAL_NUMBER or
// FT_OPEN_BY_DESCRIPTION: pvArg1 is a terminated string, equal to the whole
// string FT_GetDeviceInfoDetail gives; FT_OPEN_BY_LOCATION: the location ID
// as the pointer's value. FT_INVALID_PARAMETER: pHandle null, pvArg1 null for
// a name, or other flags. FT_DEVICE_NOT_FOUND: no adapter matches.
// FT_DEVICE_NOT_OPENED: it matches but cannot be had. On failure *pHandle is
// left as it was. --serial takes it.
FT_STATUS D2XX_API FT_OpenEx(void* pvArg1, std::uint32_t dwFlags, FT_HANDLE* pHandle);
}

// Not a D2XX call: each back end builds it from what its system offers (a
// poll() on the tty; FT_SetEventNotification with an event on Windows).
// Blocks until bytes wait in the receive queue or ms milliseconds have
// passed, whichever comes first; a stop signal (platform_stop_signal) ends it
// early. FT_OK once it has waited, bytes or not: the caller asks
// FT_GetStatus. It returns at once when bytes wait already, and for 0.
// Once it has waited on a handle it asks no FT_GetStatus of its own, so that
// the caller's look after it is the wake-up's only one.
// FT_NOT_SUPPORTED, at once and with nothing changed, from a back end that
// cannot block: the caller polls instead. FT_IO_ERROR once the adapter is
// gone, where the wait itself can tell (a tty that hung up); where it cannot
// without a query of its own (Windows), the caller's FT_GetStatus after it
// fails. The core blocks in it while it awaits an answer's first byte, and
// the rest of a frame.
FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t ms);
// The same wait, ended also when standard input has something to read as
// platform_input_wait counts it, or by an interrupt (platform.h); the caller
// asks both. The live console sleeps in it between words. FT_NOT_SUPPORTED
// as above: the caller sleeps in platform_input_wait a poll step at a time.
FT_STATUS d2xx_wait_for_receive_or_input(FT_HANDLE ftHandle, std::uint32_t ms);

// Not a D2XX call either: true once the back end knows that the adapter
// behind the handle is gone (unplugged, its tty hung up), not merely that a
// call failed; false while it is there, and for a handle not open. It
// changes nothing the console sees (on Windows it asks the library's
// FT_GetStatus, which fails with FT_IO_ERROR for an unplugged adapter). The
// console asks it after a word whose calls failed.
bool d2xx_adapter_gone(FT_HANDLE ftHandle);
