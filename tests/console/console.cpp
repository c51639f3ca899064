#include "console.h"

SessionResult run_console(const Session& session) {
    TempDir folder;
    folder.write("scenario", session.scenario);
    if (session.address_file) {
        folder.write("xbee_adr.cfg", *session.address_file);
    }
    SessionResult result;
    result.run = run_program(
        XBEE_CONSOLE_SCRIPTED, folder.path, session.input,
        {{"XBEE_SCRIPT", folder.file("scenario")}, {"XBEE_SCRIPT_WRITES", folder.file("writes")}});
    result.writes = folder.read("writes");
    return result;
}

std::string listing(const std::string& target2, const std::string& target3,
                    const std::string& target4) {
    return "\nTarget #0: Device Adr: 0 0 0 0 0 0 0 0 Network Adr: 0 0 "
           "\nTarget #1: Device Adr: 0 0 0 0 0 0 FF FF Network Adr: FF FE "
           "\nTarget #2: Device Adr: " +
           target2 + "\nTarget #3: Device Adr: " + target3 + "\nTarget #4: Device Adr: " + target4 +
           "\n\n";
}
