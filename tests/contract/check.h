// A table of named cases run one after another, for contract tests that must
// also build and run where there is no test framework (the Windows build under
// Wine). Each failed expectation prints a line naming the case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class Check {
  public:
    explicit Check(const char* case_name) : case_name_(case_name) {}

    // False, with a message, when the expectation failed.
    bool expect(bool holds, const std::string& what);
    // Statuses and counts, shown as numbers on failure.
    bool expect_eq(std::uint64_t actual, std::uint64_t expected, const std::string& what);

    bool passed() const { return failures_ == 0; }

  private:
    const char* case_name_;
    int failures_ = 0;
};

struct Case {
    const char* name;
    void (*run)(Check& check);
};

// What runs around every case of a table.
struct Suite {
    const char* name;
    void (*before)();
    void (*after)();
};

// Runs every case of the table, each result line naming the suite; returns
// the exit code: 0 when all passed, 1 otherwise. With argument "--list" only
// the names are printed; with any other argument only the cases whose name
// contains it are run.
int run_cases(const Suite& suite, const Case* cases, std::size_t count, int argc, char** argv);

template <std::size_t N>
int run_cases(const Suite& suite, const Case (&cases)[N], int argc, char** argv) {
    return run_cases(suite, cases, N, argc, argv);
}
