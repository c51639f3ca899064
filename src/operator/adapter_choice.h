// Which adapter the terminal opens: the first one, the one with a given USB
// serial number, or (on back ends with device paths) a serial device by its
// path; and the list of the adapters attached.
#pragma once

#include "d2xx.h"

#include <cstdint>
#include <string>

// Both keep the pointer: it must live as long as the run (an argv string).
void choose_serial_number(const char* serial);
void choose_device_path(const char* path);
// The adapter's latency timer, set as it opens; without a call it keeps its own.
void choose_latency(std::uint8_t ms);

// Whether the adapter chosen (or any, when none was; once its identity is
// kept, the one by that serial number) is attached, asked without a word on
// standard error.
bool chosen_adapter_attached();

// For --reconnect: the first open keeps who the adapter is, to know it again
// should it go: its USB serial number and ID, or for a device without one
// (a pseudo-terminal, a plain tty) the 64-bit address its radio answers to
// SH and SL, asked on the line as the session sets it; only those two
// questions are written. A note says when the radio did not tell.
void keep_adapter_identity();
// True when the first open kept an identity the adapter can be known by.
bool adapter_identity_kept();
// Whether the adapter open now (ftHandle) is the one kept; a device without
// a serial number is asked SH and SL, nothing else. False with why, the
// reason for the operator.
bool opened_adapter_is_kept(std::string& why);

// For a run of its own (--discover, --settings, --range-test,
// --throughput): opens the chosen adapter into ftHandle; false after one
// line on standard error when it could not be opened.
bool open_adapter_for_run();

// One line per adapter on standard output: index, COM port or device path,
// chip, serial number, description. Returns the exit code: 0 when there is
// an adapter, 1 with one line on standard error when there is none.
int list_adapters();
