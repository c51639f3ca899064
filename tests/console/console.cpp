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
