// Standard output and input are replaced by glibc cookie streams that pass
// every byte through unchanged and copy it, a line at a time, to the log.
#include "session_log.h"

#include "safe_text.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr const char* program = "xbee-console";

std::FILE* log_file;
std::FILE* output; // the cookie stream standing in for standard output

// The line being shown, and the word being read, until they end.
char shown[1024];
std::size_t shown_length;
char word[1024];
std::size_t word_length;

void timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    std::fprintf(log_file, "%s.%03ld ", text, now.tv_nsec / 1000000);
}

// One log line: the time, a mark and the text. Marks: > a line shown, ~ the
// start of a line shown when the program waits for input (its rest follows
// on a line of its own), < a word read, = the session's start and end.
void log_line(char mark, const char* text, std::size_t length) {
    if (log_file == nullptr) {
        return;
    }
    timestamp();
    std::fprintf(log_file, "%c ", mark);
    print_safe(log_file, text, length);
    std::fputc('\n', log_file);
    if (std::fflush(log_file) != 0) {
        std::fprintf(stderr, "%s: writing the session log failed: %s; it ends here\n", program,
                     std::strerror(errno));
        std::fclose(log_file);
        log_file = nullptr;
    }
}

void end_shown_line(char mark = '>') {
    log_line(mark, shown, shown_length);
    shown_length = 0;
}

void take_shown(char c) {
    if (c == '\n') {
        end_shown_line();
        return;
    }
    if (shown_length == sizeof shown) {
        end_shown_line('~');
    }
    shown[shown_length++] = c;
}

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void end_word() {
    if (word_length != 0) {
        log_line('<', word, word_length);
        word_length = 0;
    }
}

void take_read(char c) {
    if (is_white_space(c)) {
        end_word();
        return;
    }
    if (word_length == sizeof word) {
        end_word();
    }
    word[word_length++] = c;
}

ssize_t write_output(void*, const char* bytes, size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = write(STDOUT_FILENO, bytes + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The log shows what was written, which is all of it unless the screen failed.
    for (std::size_t i = 0; i < done; ++i) {
        take_shown(bytes[i]);
    }
    return done == 0 && size != 0 ? -1 : static_cast<ssize_t>(done);
}

// Reads one byte at a time, so that each word is logged when it is taken.
ssize_t read_input(void*, char* bytes, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The program waits for input now: what it has shown of a line (a
    // prompt) goes to the log.
    std::fflush(output);
    if (shown_length != 0) {
        end_shown_line('~');
    }
    ssize_t n = 0;
    do {
        n = read(STDIN_FILENO, bytes, 1);
    } while (n < 0 && errno == EINTR);
    if (n == 1) {
        take_read(bytes[0]);
    } else {
        end_word();
    }
    return n;
}

void close_log() {
    if (output != nullptr) {
        std::fflush(output);
    }
    end_word();
    if (shown_length != 0) {
        end_shown_line('~');
    }
    static const char end[] = "session ends";
    log_line('=', end, sizeof end - 1);
    if (log_file != nullptr) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}

} // namespace

bool session_log_open(const char* path, int argc, char* argv[]) {
    log_file = std::fopen(path, "a");
    if (log_file == nullptr) {
        std::fprintf(stderr, "%s: cannot open the session log '%s': %s\n", program, path,
                     std::strerror(errno));
        return false;
    }
    std::FILE* in = fopencookie(nullptr, "r", {read_input, nullptr, nullptr, nullptr});
    output = fopencookie(nullptr, "w", {nullptr, write_output, nullptr, nullptr});
    if (in == nullptr || output == nullptr) {
        std::fprintf(stderr, "%s: cannot route the session through the log\n", program);
        return false;
    }
    std::fflush(stdout);
    setvbuf(output, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    setvbuf(in, nullptr, _IONBF, 0);
    stdout = output;
    stdin = in;

    char start[1024];
    std::size_t length =
        static_cast<std::size_t>(std::snprintf(start, sizeof start, "session starts:"));
    for (int i = 0; i < argc && length < sizeof start; ++i) {
        length += static_cast<std::size_t>(
            std::snprintf(start + length, sizeof start - length, " %s", argv[i]));
    }
    log_line('=', start, length < sizeof start ? length : sizeof start - 1);
    std::atexit(close_log);
    return true;
}
