// Graphviz's dot, run as a program of its own: a service of the system.
#pragma once

#include <string>

// The result of rendering.
enum class DotRun { rendered, missing, failed };

// Renders the DOT file at in in this format ("svg", "png"): what dot writes
// on its standard output, in picture.
DotRun run_dot(const char* format, const char* in, std::string& picture);
