// Runs a program of this project as a person would: in a folder of its own,
// with a script on standard input.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct ProgramRun {
    std::string out;    // everything written to standard output
    std::string err;    // everything written to standard error
    int exit_code = -1; // -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
};

// The whole file, empty when there is none.
std::string read_file(const std::string& path);

// A fresh temporary folder, removed with everything in it when the object goes.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
};

// command as execv takes it: a pointer to each string, then a null. The
// strings must outlive the result.
std::vector<char*> exec_argv(const std::vector<std::string>& command);

// A program still running after time_limit real seconds is killed (SIGKILL):
// a hang fails its test instead of stalling the suite.
ProgramRun run_program(const std::string& program, const std::string& folder,
                       const std::string& input,
                       const std::vector<std::pair<std::string, std::string>>& environment = {},
                       unsigned time_limit = 60);
// The same with arguments: command[0] is the program, the rest its arguments.
ProgramRun run_program(const std::vector<std::string>& command, const std::string& folder,
                       const std::string& input,
                       const std::vector<std::pair<std::string, std::string>>& environment = {},
                       unsigned time_limit = 60);
