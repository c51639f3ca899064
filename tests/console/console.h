// Runs the terminal on the scripted adapter and the virtual clock.
#pragma once

#include "program.h"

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

// What a normal start-up prints before the target listing.
inline const std::string adapter_banner = "COM Port   : 3\n"
                                          "\nUSB-Device : FT232R"
                                          "\nDescription: Scripted Adapter\n"
                                          "\n9600 Baud, 1 Stop-Bit, no Parity\n";

// The listing with the built-in targets #0 and #1 and these lines for #2 to #4.
std::string listing(const std::string& target2 = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ",
                    const std::string& target3 = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ",
                    const std::string& target4 = "0 0 0 0 0 0 0 0 Network Adr: 0 0 ");

inline const std::string prompt0 = "\n[ 0 0 0 0 0 0 0 0 ] Target #0 -> ";
inline const std::string prompt1 = "\n[ 0 0 0 0 0 0 FF FF ] Target #1 -> ";
