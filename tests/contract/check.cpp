#include "check.h"

#include <cstdio>
#include <cstring>

bool Check::expect(bool holds, const std::string& what) {
    if (!holds) {
        ++failures_;
        std::printf("  %s: expected %s\n", case_name_, what.c_str());
    }
    return holds;
}

bool Check::expect_eq(std::uint64_t actual, std::uint64_t expected, const std::string& what) {
    return expect(actual == expected,
                  what + " to be " + std::to_string(expected) + ", is " + std::to_string(actual));
}

int run_cases(const Suite& suite, const Case* cases, std::size_t count, int argc, char** argv) {
    const char* only = argc > 1 ? argv[1] : nullptr;
    if (only != nullptr && std::strcmp(only, "--list") == 0) {
        for (std::size_t i = 0; i < count; ++i) {
            std::printf("%s\n", cases[i].name);
        }
        return 0;
    }
    int failed = 0;
    int run = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (only != nullptr && std::strstr(cases[i].name, only) == nullptr) {
            continue;
        }
        ++run;
        Check check(cases[i].name);
        suite.before();
        cases[i].run(check);
        suite.after();
        std::printf("%s %s: %s\n", check.passed() ? "ok  " : "FAIL", suite.name, cases[i].name);
        std::fflush(stdout);
        failed += check.passed() ? 0 : 1;
    }
    if (run == 0) {
        std::printf("%s: no case matches '%s'\n", suite.name, only);
        return 1;
    }
    std::printf("%s: %d of %d cases failed\n", suite.name, failed, run);
    return failed == 0 ? 0 : 1;
}
