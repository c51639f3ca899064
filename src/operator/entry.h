// What the console's main calls on the operator's side: the one header of
// this folder that the core includes. Everything else here is reached
// through these calls or through the hooks the core declares (ftdi.h).
#pragma once

#include "d2xx.h"

#include <cstdio>

// The command line (options.cpp).
inline constexpr int options_run = -1;
// Parses the command line and carries out what ends the run at once (help,
// version, the adapter list, a usage error). Returns options_run when the
// terminal is to start, with the adapter choice and the address file taken
// over; otherwise the exit code.
int take_options(int argc, char* argv[]);

// Discovery: whether the run is one (operator.cpp); then discovery_run
// (discovery.cpp) opens the adapter chosen, does it, closes the adapter and
// returns the exit code, writing the address file at path when asked.
bool discovery_requested();
int discovery_run(const char* path);

// The settings (settings.cpp): whether the run is one; then settings_run
// reads the targets from the address file at path by load (false at an
// invalid character) when they are asked for, opens the adapter chosen,
// reads or applies, closes it and returns the exit code.
bool settings_requested();
int settings_run(const char* path, bool (*load)(std::FILE* file));

// The range test (range_test.cpp): whether the run is one; then
// range_test_run reads the targets from the address file at path by load
// (false at an invalid character), opens the adapter, runs the test, closes
// the adapter and returns the exit code.
bool range_test_requested();
int range_test_run(const char* path, bool (*load)(std::FILE* file));
// The throughput test (throughput.cpp), in the same way.
bool throughput_requested();
int throughput_run(const char* path, bool (*load)(std::FILE* file));

// The monitor (live.cpp): whether the run is one; then monitor_run shows
// every frame that arrives until a stop signal or the end of its duration,
// and returns the exit code. The adapter is open and set up by then.
bool monitor_requested();
int monitor_run();

// The adapter choice (adapter_choice.cpp). Opens the adapter chosen,
// FT_Open(0) when none was.
FT_STATUS open_chosen_adapter(FT_HANDLE* handle);
// True after open_chosen_adapter failed on what the operator named (an
// unknown serial number, a path that is no terminal): that is told on
// standard error already, and the run ends without a key wait.
bool chosen_adapter_refused();

// Notes on standard error (operator_notes.cpp), standard output flushed
// first so that both read in order on one screen.
// Says that Enter is awaited, when standard input is a terminal.
void hint_key_wait();
// The address file could not be opened: its path and the reason (the
// system's, or the kind of file refused).
void note_address_file_unopened(const char* path, const char* reason);
// The invalid byte at this offset of the address file: line, column, value.
void note_address_file_invalid(const char* path, long offset);
// True, after one line on standard error, when standard input ended by a
// read error rather than at its end; error is the errno of that read.
bool input_failed(int error);

// The adapter (words.cpp): true when the session ended because the adapter
// is gone, which fails the run.
bool adapter_lost();
