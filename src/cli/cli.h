// The command line of every program of this project, GNU style: a table of
// options, parsed with getopt_long, and the texts of --help, --version and of
// a usage error. Exit codes: 0 for --help and --version, 2 for a usage error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cli {

inline constexpr int exit_usage = 2;

struct Option {
    const char* long_name;
    char short_name;      // 0 for an option with only a long name
    const char* argument; // the value's name in the help, nullptr for a flag
    const char* help;
};

struct Given {
    std::size_t option; // index in the table
    const char* value;  // nullptr for a flag
};

// The name the program was started by, without its folder.
std::string program_name(const char* argv0);

// Parses the arguments by the table. An unknown option, a missing value or,
// without operands to collect them in, a stray argument: one line on
// standard error naming it and pointing to --help, and false.
bool parse(int argc, char* argv[], const Option* table, std::size_t count,
           std::vector<Given>& given, std::vector<const char*>* operands = nullptr);

// An option's value of decimal digits alone, no more than most: true, with
// the number in value.
bool whole_number(const char* text, std::uint64_t most, std::uint64_t& value);

// "name: what; try 'name --help'" on standard error; returns exit_usage.
int usage_error(const std::string& name, const std::string& what);

// Usage line (with the operands' text after the options, when given),
// summary, the options of the table, then the epilogue.
void print_help(std::FILE* out, const std::string& name, const char* summary, const Option* table,
                std::size_t count, const char* epilogue, const char* operands = nullptr);

// "name version", with the git description when built from a checkout.
void print_version(std::FILE* out, const std::string& name);

} // namespace cli
