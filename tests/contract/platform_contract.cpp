// The contract of platform.h, one table for every platform. A platform's test
// is this file linked with the platform and its rig (platform_rig.h).
#include "check.h"
#include "platform.h"
#include "platform_rig.h"

#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace {

// What the call wrote on standard output, with standard output a file.
std::string stdout_of(void (*call)()) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
        return "(no temporary file)";
    }
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    dup2(fileno(file), fileno(stdout));
    call();
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    std::rewind(file);
    std::string text;
    for (int ch = std::fgetc(file); ch != EOF; ch = std::fgetc(file)) {
        text += static_cast<char>(ch);
    }
    std::fclose(file);
    return text;
}

const Case cases[] = {
    {"a sleep lets about that time pass on the clock",
     [](Check& c) {
         const std::uint32_t start = platform_clock_ms();
         platform_sleep_ms(20);
         const std::uint32_t passed = platform_clock_ms() - start;
         // Unsigned: a clock going back shows as a huge step forward.
         c.expect(passed >= 15 && passed < 10000,
                  "between 15 ms and 10 s to pass, got " + std::to_string(passed));
     }},
    {"the clock never goes back across short sleeps",
     [](Check& c) {
         std::uint32_t last = platform_clock_ms();
         for (int i = 0; i < 50; ++i) {
             platform_sleep_ms(i % 2);
             const std::uint32_t now = platform_clock_ms();
             if (!c.expect(now - last < 1000,
                           "a step of less than a second, got " + std::to_string(now - last))) {
                 return;
             }
             last = now;
         }
     }},
    {"clearing a console that is not a terminal writes one form feed after what was written",
     [](Check& c) {
         const std::string out = stdout_of([] {
             std::fputs("before", stdout);
             platform_clear_console();
         });
         c.expect(out == "before\f", "\"before\\f\", got \"" + out + "\"");
     }},
    {"the last error is the code of the call that failed",
     [](Check& c) {
         const std::uint32_t expected = rig.fail_a_call();
         c.expect_eq(platform_last_error(), expected, "platform_last_error()");
         c.expect(expected != 0, "a failed call to leave a code");
     }},
};

} // namespace

int main(int argc, char** argv) {
    const Suite suite = {"platform contract", [] {}, [] {}};
    return run_cases(suite, cases, argc, argv);
}
