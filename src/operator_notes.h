// What the terminal tells the operator on standard error, beside the texts
// it prints on standard output: hints at the key waits, where the address
// file went wrong, why a start-up choice failed. Standard output is flushed
// first, so that both read in order on one screen.
#pragma once

#include <string>

// The name on these lines until set_program_name gives the one the program
// was started by.
inline constexpr const char* console_name = "xbee-console";

void set_program_name(const std::string& name);
const std::string& program_name();

// "<program>: text" as one line on standard error.
void note_operator(const std::string& text);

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
