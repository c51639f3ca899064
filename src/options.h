// The terminal's command line, one table of options for the parser and the
// help alike; --device and the simulated radio's options only on the back
// ends that have them. Without options the terminal runs as it always has.
#pragma once

inline constexpr int options_run = -1;

// Parses the command line and carries out what ends the run at once (help,
// version, the adapter list, a usage error). Returns options_run when the
// terminal is to start, with the adapter choice and the address file taken
// over; otherwise the exit code.
int take_options(int argc, char* argv[]);
