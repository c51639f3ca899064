// What the operator's console streams can do beside the core: the session
// log of --log FILE, and line editing when standard input and output are a
// terminal. Either replaces standard output and input by streams that pass
// every byte through as it is; with neither, they stay as they are.
#pragma once

// Appends every line shown on standard output and every word read to FILE,
// each with the local time to the millisecond, between marks of the
// session's start (naming the command line) and end. False, with one line on
// standard error, when FILE cannot be opened or the platform has no log.
bool session_log_open(const char* path, int argc, char* argv[]);

// Reads standard input a line at a time through the line editor, with the
// history kept in ~/.xbee_console_history, when standard input and output
// are a terminal and the platform has an editor; otherwise does nothing.
void line_editing_start();

// True once standard input holds something to read, within ms milliseconds;
// false when nothing came, or when the platform cannot tell (Windows: it
// then waits the ms).
bool console_input_waiting(unsigned ms);
