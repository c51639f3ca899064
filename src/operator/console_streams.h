// What the operator's console streams can do beside the core: the session
// log of --log FILE, and line editing when standard input and output are a
// terminal. Either has every byte of standard output passed through as it
// is, and the console read its input through the core's char_reader; with
// neither, both stay as they are.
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
// then waits the ms). Sees no byte held in stdin's buffer: standard input is
// read unbuffered where this is asked.
bool console_input_waiting(unsigned ms);

// For --live: standard input is read through the console streams, which
// show what the adapter receives while they wait for it (live.h). With line
// editing, Ctrl-C becomes the operator's interrupt: it cancels a wait, drops
// what was typed, and ends the run at an empty prompt.
void live_input_start();
