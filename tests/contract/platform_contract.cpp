// The contract of platform.h, one table for every platform. A platform's test
// is this file linked with the platform and its rig (platform_rig.h).
#include "check.h"
#include "platform.h"
#include "platform_rig.h"

#include <csignal>
#include <cstdio>
#include <cstring>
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

#if !defined(_WIN32)
// Standard input becomes a pipe, its write end held here, until the end of
// the case.
struct StandardInputPipe {
    StandardInputPipe() {
        saved = dup(0);
        if (pipe(ends) == 0) {
            dup2(ends[0], 0);
        }
    }
    ~StandardInputPipe() {
        dup2(saved, 0);
        close(saved);
        close(ends[0]);
        close(ends[1]);
    }
    void put(const char* text) const {
        const ssize_t n = write(ends[1], text, std::strlen(text));
        (void)n;
    }
    int saved = -1;
    int ends[2] = {-1, -1};
};
#endif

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
    {"a regular file opens for reading, from its first byte",
     [](Check& c) {
         const char* path = "platform-contract.tmp";
         std::FILE* out = std::fopen(path, "w");
         if (!c.expect(out != nullptr, "a file to write")) {
             return;
         }
         std::fputs("0013A200", out);
         std::fclose(out);
         const char* why = nullptr;
         std::FILE* in = platform_open_regular(path, &why);
         if (c.expect(in != nullptr, std::string("the file to open, got ") + (why ? why : "?"))) {
             char text[16] = {};
             c.expect(std::fgets(text, sizeof text, in) != nullptr &&
                          std::string(text) == "0013A200",
                      "its content, got \"" + std::string(text) + "\"");
             std::fclose(in);
         }
         std::remove(path);
     }},
    {"a missing file is refused with a reason",
     [](Check& c) {
         const char* why = nullptr;
         c.expect(platform_open_regular("no-such-file.cfg", &why) == nullptr, "no stream");
         c.expect(why != nullptr && *why != '\0', "a reason");
     }},
    {"a directory is refused as one",
     [](Check& c) {
         const char* why = nullptr;
         c.expect(platform_open_regular(".", &why) == nullptr, "no stream");
         c.expect(why != nullptr && std::string(why) == "a directory",
                  std::string("\"a directory\", got ") + (why ? why : "nothing"));
     }},
    {"a replaced file reads back whole, the old one under the backup's name",
     [](Check& c) {
         const char* path = "platform-contract.cfg";
         const char* backup = "platform-contract.cfg~";
         std::remove(path);
         std::remove(backup);
         const char* why = nullptr;
         const std::string first = "0013A20040522BAA7D84\n";
         const std::string second = "0013A2004062F1E33E21\n";
         c.expect(platform_replace_file(path, first.data(), first.size(), backup, true, &why),
                  std::string("the first write, got ") + (why ? why : "?"));
         c.expect(platform_replace_file(path, second.data(), second.size(), backup, true, &why),
                  std::string("the second write, got ") + (why ? why : "?"));
         std::FILE* in = platform_open_own(path, &why);
         std::FILE* old = platform_open_own(backup, &why);
         char text[64] = {};
         char kept[64] = {};
         c.expect(in != nullptr && std::fgets(text, sizeof text, in) != nullptr && second == text,
                  "the new content, got \"" + std::string(text) + "\"");
         c.expect(old != nullptr && std::fgets(kept, sizeof kept, old) != nullptr && first == kept,
                  "the old content as the backup, got \"" + std::string(kept) + "\"");
         for (std::FILE* f : {in, old}) {
             if (f != nullptr) {
                 std::fclose(f);
             }
         }
         std::remove(path);
         std::remove(backup);
     }},
    {"a directory is neither replaced nor appended to",
     [](Check& c) {
         const char* why = nullptr;
         c.expect(!platform_replace_file(".", "x", 1, nullptr, false, &why), "no replacement");
         c.expect(why != nullptr && std::string(why).find("a directory") != std::string::npos,
                  std::string("\"... a directory\", got ") + (why ? why : "nothing"));
         c.expect(platform_open_append_private(".", &why) == nullptr, "no stream to append to");
         c.expect(platform_open_own(".", &why) == nullptr, "no stream to read");
     }},
#if !defined(_WIN32)
    {"standard input with a byte to read ends the input wait at once",
     [](Check& c) {
         StandardInputPipe in;
         in.put("x");
         const std::uint32_t start = platform_clock_ms();
         c.expect(platform_input_wait(5000), "true: input waits");
         c.expect(platform_clock_ms() - start < 1000, "at once");
     }},
    {"with nothing to read, the input wait lasts its time and says so",
     [](Check& c) {
         StandardInputPipe in;
         const std::uint32_t start = platform_clock_ms();
         c.expect(!platform_input_wait(200), "false: nothing to read");
         const std::uint32_t passed = platform_clock_ms() - start;
         c.expect(passed >= 199 && passed < 2000, "about 200 ms, took " + std::to_string(passed));
         c.expect(!platform_input_wait(0), "0 only looks");
     }},
    {"a caught Ctrl-C is an interrupt, taken once, and no stop signal",
     [](Check& c) {
         platform_start();
         platform_catch_interrupts(true);
         std::raise(SIGINT);
         platform_catch_interrupts(false);
         c.expect(platform_interrupt_pending(), "an interrupt pending");
         c.expect_eq(static_cast<std::uint64_t>(platform_stop_signal()), 0,
                     "platform_stop_signal()");
         c.expect(platform_take_interrupt(), "taken");
         c.expect(!platform_take_interrupt() && !platform_interrupt_pending(), "taken once");
     }},
    {"the start fills a closed standard input with one that cannot be read",
     [](Check& c) {
         const int saved = dup(0);
         close(0);
         platform_start();
         char byte = 0;
         const ssize_t got = read(0, &byte, 1);
         c.expect(got < 0, "reading descriptor 0 to fail, got " + std::to_string(got));
         dup2(saved, 0);
         close(saved);
     }},
#endif
// Late: once tapped, standard output stays tapped.
#if !defined(_WIN32)
    {"a tapped standard output reaches descriptor 1 and the tap alike, in order",
     [](Check& c) {
         // Trivially destroyed: the tap stays, and gets what is flushed at exit.
         static char tapped_bytes[256];
         static std::size_t tapped_size = 0;
         std::FILE* file = std::tmpfile();
         if (!c.expect(file != nullptr, "a temporary file")) {
             return;
         }
         std::fflush(stdout);
         const int saved = dup(1);
         dup2(fileno(file), 1);
         std::FILE* untapped = platform_tap_output([](const char* bytes, std::size_t size) {
             for (std::size_t i = 0; i < size && tapped_size < sizeof tapped_bytes; ++i) {
                 tapped_bytes[tapped_size++] = bytes[i];
             }
         });
         if (c.expect(untapped != nullptr, "a stream to descriptor 1 untapped")) {
             std::fputs("one\n", stdout);
             std::printf("%d two", 2);
             std::fflush(stdout);
             std::fputs("|untapped", untapped);
             std::fflush(untapped);
             c.expect(platform_tap_output([](const char*, std::size_t) {}) == nullptr,
                      "a second tap to be refused");
         }
         dup2(saved, 1);
         close(saved);
         const std::string tapped(tapped_bytes, tapped_size);
         c.expect(tapped == "one\n2 two", "the tap to see \"one\\n2 two\", saw \"" + tapped + "\"");
         std::string shown(64, '\0');
         std::rewind(file);
         shown.resize(std::fread(&shown[0], 1, shown.size(), file));
         std::fclose(file);
         c.expect(shown == "one\n2 two|untapped",
                  "descriptor 1 to get \"one\\n2 two|untapped\", got \"" + shown + "\"");
     }},
#else
    {"without custom streams the tap is refused and standard output stays",
     [](Check& c) {
         std::FILE* before = stdout;
         c.expect(platform_tap_output([](const char*, std::size_t) {}) == nullptr,
                  "the tap to be refused");
         c.expect(stdout == before, "standard output to stay");
     }},
#endif
    {"no stop signal before one came",
     [](Check& c) {
         platform_start();
         c.expect_eq(static_cast<std::uint64_t>(platform_stop_signal()), 0,
                     "platform_stop_signal()");
     }},
    // Last: once it came, a stop signal stays.
    {"a stop signal ends a sleep early and is named",
     [](Check& c) {
         platform_start();
         const int expected = rig.stop_while_sleeping(50);
         if (expected == 0) {
             return;
         }
         const std::uint32_t start = platform_clock_ms();
         platform_sleep_ms(5000);
         const std::uint32_t passed = platform_clock_ms() - start;
         c.expect(passed < 2000, "the sleep to end early, took " + std::to_string(passed));
         c.expect_eq(static_cast<std::uint64_t>(platform_stop_signal()),
                     static_cast<std::uint64_t>(expected), "platform_stop_signal()");
     }},
};

} // namespace

int main(int argc, char** argv) {
    const Suite suite = {"platform contract", [] {}, [] {}};
    return run_cases(suite, cases, argc, argv);
}
