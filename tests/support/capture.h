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
