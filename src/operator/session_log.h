// The lines of the session log, shared by each platform's console streams.
// The streams hand over what is shown and what is read in the order it
// happened; this module keeps the line being shown and the word being read
// and writes each finished one with its time and mark. Not thread-safe: a
// platform that calls it from two threads serialises the calls.
#pragma once

#include <cstddef>
#include <string>

// Opens FILE for appending and writes the start mark naming the command
// line. False, with one line on standard error, when it cannot be opened.
bool session_log_begin(const char* path, int argc, char* argv[]);
// Bytes that reached standard output. Kept as the line being shown even with
// no log open, for the line editor's prompt.
void session_log_shown(const char* bytes, std::size_t size);
// The program waits for input: what it has shown of a line (a prompt) is
// logged as a partial line and returned.
std::string session_log_waiting();
// A byte the program took from standard input.
void session_log_read(char c);
// From now on a word read ends at its line end alone (--lines).
void session_log_whole_lines();
// Standard input ended or failed: the word being read is logged.
void session_log_input_ended();
// Logs what is left of the word and the line, then the end mark, and closes
// the log. Nothing when no log is open.
void session_log_end();
