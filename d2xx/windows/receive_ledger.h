// What the wait needs to know of the calls around it: the library sets its
// event only when bytes arrive, so bytes a status reported and no read took
// yet set nothing, and the wait must not sleep on them.
#pragma once

#include "d2xx.h"

#include <cstdint>

// After each FT_GetStatus: what it reported waiting (nothing when it failed).
void ledger_status(FT_HANDLE ftHandle, FT_STATUS status, std::uint32_t waiting);
// After each FT_Read: what it took.
void ledger_read(FT_HANDLE ftHandle, std::uint32_t got);
// At FT_Close: the handle is no more, and a new one must be armed anew.
void ledger_close(FT_HANDLE ftHandle);
