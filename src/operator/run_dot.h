// Graphviz's dot, run as a program of its own: a service of the system.
#pragma once

// The result of rendering.
enum class DotRun { rendered, missing, failed };

// Renders the DOT file at in into out in this format ("svg", "png").
DotRun run_dot(const char* format, const char* in, const char* out);
