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

// From now on, a run whose standard output could not be written (a full
// disk, a closed pipe) ends with exit code 1 and one line on standard error
// saying so, whatever it would have returned; a stop signal keeps its own.
void watch_standard_output();

// "<program>: text" as one line on standard error.
void note_operator(const std::string& text);
