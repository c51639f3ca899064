// The safe rewrite of the address file the console reads its targets from:
// replaced whole (platform_replace_file), the previous file kept as its ~
// copy, never written through a link.
#pragma once

#include "node_record.h"

#include <cstddef>

// The targets an address file holds.
inline constexpr std::size_t max_picks = 3;

// Why a write failed, in words.
struct WriteFailure {
    const char* reason;
};

// Replaces path by the address file for these nodes, in the format the
// console reads; at most max_picks of them are written. On failure path and
// path~ are untouched, no temporary file is left and why says what went
// wrong: a link or any other kind of file at either name is refused.
bool write_address_file(const char* path, const NodeRecord* nodes, std::size_t count,
                        WriteFailure& why);

// True, with why, when path or path~ is already of a kind the write would
// refuse (a link, a FIFO, a device, a folder, a socket): told before the
// nodes are discovered. A name that does not exist yet is no refusal.
bool address_file_refused(const char* path, WriteFailure& why);

// The failure as one line on standard error.
void print_write_failure(const char* path, const WriteFailure& why);
