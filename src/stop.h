// Ending the run when a stop signal came (SIGINT, SIGTERM, SIGHUP, Ctrl-C):
// the adapter is closed as at the quit command, so its lock, exclusive mode
// and line settings are released, and the exit code is 128 + the signal.
#pragma once

// Records that FT_Open gave ftHandle.
void adapter_opened();
// FT_Close on ftHandle, once, when it is open.
void close_adapter();
// When a stop signal has come: closes the adapter, writes
// "xbee-console: ended by signal N" on standard error and exits with 128 + N.
// Every wait and every read of standard input calls it.
void stop_if_signalled();
