#include "operator_notes.h"

#include "entry.h"
#include "platform.h"
#include "safe_text.h"
#include "stop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

std::string name = console_name;

// Runs last of the exit handlers, after the console streams flushed theirs.
void check_standard_output() {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && !std::ferror(stdout)) {
        return;
    }
    // An earlier write's reason is gone by now; the loss is not.
    note_operator(std::string("writing standard output failed") +
                  (error != 0 ? std::string(": ") + std::strerror(error) : std::string()) +
                  "; what was shown is incomplete");
    // A stop signal's status stays; any other end is a failure now.
    if (platform_stop_signal() == 0) {
        std::_Exit(1);
    }
}

} // namespace

void watch_standard_output() {
    std::atexit(check_standard_output);
}

void set_program_name(const std::string& program) {
    name = program;
    set_stop_name(name.c_str());
}

const std::string& program_name() {
    return name;
}

void note_operator(const std::string& text) {
    std::fflush(stdout);
    // A note may hold what the operator typed or a file held: shown safe.
    print_unambiguous(stderr, name.c_str());
    std::fputs(": ", stderr);
    print_unambiguous(stderr, text.data(), text.size());
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void hint_key_wait() {
    if (isatty(0)) {
        note_operator("press Enter to go on");
    }
}

void note_address_file_unopened(const char* path, const char* reason) {
    note_operator(std::string("cannot open '") + path + "': " + reason +
                  "; targets #2 to #4 stay unset");
}

void note_address_file_invalid(const char* path, long offset) {
    // Read again as bytes, for the line and column of the offset.
    std::FILE* file = std::fopen(path, "rb");
    long line = 1, column = 1;
    int byte = EOF;
    for (long at = 0; file != nullptr && at <= offset; ++at) {
        byte = std::fgetc(file);
        if (byte == EOF || at == offset) {
            break;
        }
        if (byte == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    if (file != nullptr) {
        std::fclose(file);
    }
    char text[160];
    if (byte == EOF) {
        std::snprintf(text, sizeof text, "byte %ld", offset + 1);
    } else {
        std::snprintf(text, sizeof text, "%ld:%ld: byte 0x%02X is not a hexadecimal digit", line,
                      column, static_cast<unsigned>(byte));
    }
    note_operator(std::string(path) + ":" + text);
}

bool input_failed(int error) {
    if (!std::ferror(stdin)) {
        return false;
    }
    note_operator(std::string("reading standard input failed: ") +
                  std::strerror(error != 0 ? error : EIO));
    return true;
}
