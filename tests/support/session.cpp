#include "session.h"

#include "program.h"

#include <string>

Outcome run_session(const std::string& program, const Session& session, unsigned time_limit) {
    TempDir folder;
    folder.write("scenario", session.scenario);
    if (session.address_file) {
        folder.write("xbee_adr.cfg", *session.address_file);
    }
    std::vector<std::string> command = {program};
    command.insert(command.end(), session.arguments.begin(), session.arguments.end());
    const ProgramRun run = run_program(command, folder.path, session.input,
                                       {{"XBEE_SCRIPT", folder.file("scenario")},
                                        {"XBEE_SCRIPT_WRITES", folder.file("writes")},
                                        {"XBEE_TAP", folder.file("tap")},
                                        {"XBEE_PAUSE_MS", std::to_string(session.pause_ms)}},
                                       time_limit);
    Outcome outcome;
    outcome.out = run.out;
    outcome.err = run.err;
    outcome.exit_code = run.exit_code;
    outcome.signal = run.signal;
    outcome.writes = folder.read("writes");
    outcome.tap = folder.read("tap");
    return outcome;
}

std::string reply(const Bytes& bytes, unsigned delay, unsigned chunk, unsigned gap) {
    return "reply " + std::to_string(delay) + " " + std::to_string(chunk) + " " +
           std::to_string(gap) + " " + hex_text(bytes) + "\n";
}

std::string arrive(unsigned tick, const Bytes& bytes) {
    return "arrive " + std::to_string(tick) + " " + hex_text(bytes) + "\n";
}
