// The session log of --log FILE: every line shown on standard output and
// every word read, appended to FILE with the local time to the millisecond.
#pragma once

// Opens FILE for appending and routes standard output and input through the
// log; writes the session's start mark, naming the command line. False, with
// one line on standard error, when FILE cannot be opened or the platform
// cannot route its streams.
bool session_log_open(const char* path, int argc, char* argv[]);
