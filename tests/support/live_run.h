// Runs a program of this project with its standard input held open, so that
// a test can type after it has seen what the program printed, as a person does.
#pragma once

#include "program.h"

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class LiveRun {
  public:
    LiveRun(const std::string& program, const std::string& folder,
            const std::vector<std::pair<std::string, std::string>>& environment = {});
    // The same with arguments: command[0] is the program.
    LiveRun(const std::vector<std::string>& command, const std::string& folder,
            const std::vector<std::pair<std::string, std::string>>& environment = {});
    ~LiveRun();
    LiveRun(const LiveRun&) = delete;
    LiveRun& operator=(const LiveRun&) = delete;

    // Collects output until standard output holds text `count` times, or
    // the time limit passes; false then.
    bool wait_for(const std::string& text, int count = 1, int limit_ms = 20000);
    // Collects output for this long.
    void pause(int ms);
    void type(const std::string& text);
    void close_input();
    // Sends the program a signal.
    void signal(int number);
    // Closes the input and waits for the end (killing the program after the
    // time limit).
    ProgramRun finish(int limit_ms = 60000);

    const std::string& out() const { return run_.out; }

  private:
    bool pump(int ms); // false once both outputs have ended
    pid_t child_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    ProgramRun run_;
};

// Both ends of a fresh pipe, closed on exec; throws when there is none.
void pipe_or_throw(int ends[2]);
