// Captures what the code under test writes to standard output.
#pragma once

#include <string>

void capture_begin();
std::string capture_end();

// Runs f and returns its standard output.
template <class F> std::string captured(F&& f) {
    capture_begin();
    f();
    return capture_end();
}

// Standard error moved onto a terminal, for code that writes otherwise
// there (progress lines): from begin to end, whose result is what the
// terminal was shown. Fails the test when no terminal can be had.
struct ErrorTerminal {
    int master = -1;
    int terminal = -1;
    int saved = -1;
};
bool error_terminal_begin(ErrorTerminal& t);
std::string error_terminal_end(ErrorTerminal& t);
