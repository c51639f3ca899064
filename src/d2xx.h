// The ten calls of FTDI's D2XX library that the terminal uses, declared from
// their documented signatures. The core calls nothing else of an adapter, so it
// links unchanged against the vendor's FTD2XX.dll or any back end in d2xx/.
#pragma once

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

extern "C" {
FT_STATUS D2XX_API FT_Open(int deviceNumber, FT_HANDLE* pHandle);
FT_STATUS D2XX_API FT_GetComPortNumber(FT_HANDLE ftHandle, std::int32_t* lplComPortNumber);
FT_STATUS D2XX_API FT_GetDeviceInfo(FT_HANDLE ftHandle, FT_DEVICE* lpftDevice,
                                    std::uint32_t* lpdwID, char* pcSerialNumber,
                                    char* pcDescription, void* pvDummy);
FT_STATUS D2XX_API FT_SetBaudRate(FT_HANDLE ftHandle, std::uint32_t dwBaudRate);
FT_STATUS D2XX_API FT_SetDataCharacteristics(FT_HANDLE ftHandle, std::uint8_t uWordLength,
                                             std::uint8_t uStopBits, std::uint8_t uParity);
FT_STATUS D2XX_API FT_SetTimeouts(FT_HANDLE ftHandle, std::uint32_t dwReadTimeout,
                                  std::uint32_t dwWriteTimeout);
FT_STATUS D2XX_API FT_GetStatus(FT_HANDLE ftHandle, std::uint32_t* lpdwAmountInRxQueue,
                                std::uint32_t* lpdwAmountInTxQueue, std::uint32_t* lpdwEventStatus);
FT_STATUS D2XX_API FT_Read(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToRead,
                           std::uint32_t* lpdwBytesReturned);
FT_STATUS D2XX_API FT_Write(FT_HANDLE ftHandle, void* lpBuffer, std::uint32_t dwBytesToWrite,
                            std::uint32_t* lpdwBytesWritten);
FT_STATUS D2XX_API FT_Close(FT_HANDLE ftHandle);
}
