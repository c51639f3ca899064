// The safe rewrite of the address file the console reads its targets from:
// through a temporary file beside it and a rename, the previous file kept as
// its ~ copy.
#pragma once

#include "node_record.h"

#include <cstddef>

// The targets an address file holds.
inline constexpr std::size_t max_picks = 3;

// Why a write failed: what could not be done, and the system's error number
// then (0 when it gave none).
struct WriteFailure {
    const char* what;
    int error;
};

// Replaces path by the address file for these nodes, in the format the
// console reads; at most max_picks of them are written. On failure path is
// untouched, no temporary file is left and why says what went wrong.
bool write_address_file(const char* path, const NodeRecord* nodes, std::size_t count,
                        WriteFailure& why);

// The failure as one line on standard error.
void print_write_failure(const char* path, const WriteFailure& why);
