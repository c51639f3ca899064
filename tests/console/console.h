// Runs the terminal on the scripted adapter and the virtual clock.
#pragma once

#include "program.h"
#include "screen.h"

#include <optional>
#include <string>

struct Session {
    std::string scenario;                    // scripted adapter directives
    std::optional<std::string> address_file; // no file when empty
    std::string input;                       // standard input
};

struct SessionResult {
    ProgramRun run;
    std::string writes; // every written frame, one line of hex each
};

SessionResult run_console(const Session& session);
