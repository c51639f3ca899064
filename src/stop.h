// Ending the run when a stop signal came (SIGINT, SIGTERM, SIGHUP, Ctrl-C):
// the adapter is closed as at the quit command, so its lock, exclusive mode
// and line settings are released, and the exit code is 128 + the signal.
#pragma once

// Records that FT_Open gave ftHandle.
void adapter_opened();
// FT_Close on ftHandle, once, when it is open.
void close_adapter();
// The program named on the stop line; "xbee-console" until set. Longer names
// are cut.
void set_stop_name(const char* name);
// Runs undo when a stop signal ends the run, after the adapter is closed and
// before the stop line: for what a module beside the core changed (the
// operator's terminal settings). Up to four, false beyond; the last
// registered runs first. They run from a wait or a read, not from the signal
// handler, so they need not be async-signal-safe.
bool on_stop(void (*undo)());
// Back to program start, for core_reset: no adapter open, no undo, the
// default name.
void stop_reset();
// When a stop signal has come: closes the adapter, runs the undos, writes
// "<program>: ended by signal N" on standard error and exits with 128 + N.
// Every wait and every read of standard input calls it.
void stop_if_signalled();
