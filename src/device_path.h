// Choosing the adapter by the path of its serial device: a service of the
// Linux back end alone, which names its adapters by device nodes. Every other
// back end links d2xx/no_device_path.cpp, and the programs built on it have
// no --device option.
#pragma once

#include "d2xx.h"

#include <cstddef>

// False in a back end without device paths; the other two calls then fail.
extern const bool device_paths_supported;

// Opens the serial device at path (a ttyUSBn, a link to one such as
// /dev/serial/by-id/..., a pseudo-terminal) as FT_Open opens an adapter, and
// fills pHandle. When path is not a terminal device (missing, a regular file,
// a character device that is no tty), says why in one line on standard error
// and returns FT_INVALID_PARAMETER; any other failure is reported as FT_Open
// reports it.
FT_STATUS device_path_open(const char* path, FT_HANDLE* pHandle);

// The device path of the adapter at this index of the last
// FT_CreateDeviceInfoList, NUL-terminated and cut to size; false when there
// is none.
bool device_path_of(std::uint32_t index, char* path, std::size_t size);
