// The scripted terminal started with a pseudo-terminal as its standard input
// and files for its standard output and error, for the tests of what it
// does only at a terminal.
#pragma once

#include "program.h"

#include <sys/types.h>

// Starts it in folder with the scenario file "scenario"; master is the
// terminal's other side, for the test to type into. It ends itself after 20 s.
pid_t start_scripted_on_terminal(const TempDir& folder, int& master);

// What it wrote to its files, and how it ended (a waitpid status).
ProgramRun scripted_terminal_run(const TempDir& folder, int status);
