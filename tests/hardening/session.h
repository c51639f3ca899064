// Runs the terminal on the scripted adapter as a person would, in a folder of
// its own with a script on standard input, and kills it if it does not end in
// time: a hang must fail a test, not stall the suite.
#pragma once

#include <optional>
#include <string>

struct Session {
    std::string scenario;                        // scripted adapter directives
    std::optional<std::string> address_file{""}; // none when empty
    std::string input;                           // standard input
};

struct Outcome {
    std::string out;
    std::string err;
    int exit_code = -1; // -1 unless it exited
    int signal = 0;     // the signal that ended it, if one did
    std::string writes; // every frame written, one line of hex each
};

// The time limit is in real seconds; the program's own clock is virtual.
Outcome run_session(const std::string& program, const Session& session, unsigned time_limit = 30);

// The handle is an address: only its presence belongs to a transcript.
std::string without_handle(const std::string& out);
