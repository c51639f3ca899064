// Standard output and input become glibc cookie streams. Output goes to
// descriptor 1 unchanged; the line being shown is kept, for the log and as
// the editor's prompt. Input is handed over one byte at a time, so that each
// word is logged when the console takes it, from descriptor 0 or from the
// line the editor returned.
#include "console_streams.h"

#include "line_editor.h"
#include "operator_notes.h"
#include "safe_text.h"
#include "stop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::FILE* log_file;
bool editing;
bool installed;
std::FILE* screen;   // the original standard output, for the editor
std::FILE* keyboard; // the original standard input, for the editor
std::FILE* output;   // the cookie stream standing in for standard output

// The line being shown, and the word being read, until they end.
char shown[1024];
std::size_t shown_length;
char word[1024];
std::size_t word_length;

// ---- the log ----------------------------------------------------------------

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
        std::fprintf(stderr, "%s: writing the session log failed: %s; it ends here\n",
                     program_name().c_str(), std::strerror(errno));
        std::fclose(log_file);
        log_file = nullptr;
    }
}

void end_shown_line(char mark) {
    log_line(mark, shown, shown_length);
    shown_length = 0;
}

void take_shown(char c) {
    if (c == '\n') {
        end_shown_line('>');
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

// ---- the editor -------------------------------------------------------------

std::string edited;       // the line the editor returned, with its line end
std::size_t edited_taken; // bytes of it handed over

// The next line from the editor, shown after what the console has shown of
// the line (the prompt); false at the end of input.
bool edit_line(const std::string& prompt) {
    // The editor draws its prompt from the start of the line, over the one shown.
    std::fputc('\r', screen);
    std::fflush(screen);
    if (!editor_line(prompt, edited)) {
        std::fputc('\n', screen);
        std::fflush(screen);
        return false;
    }
    edited += '\n';
    edited_taken = 0;
    return true;
}

// The operator's terminal as it was before the editor, put back at a stop. A
// stop signal landing as the editor switches to its own mode left that mode
// behind: the editor restores through descriptor 0, which the signal handler
// has replaced by /dev/null by then. Hence a descriptor of its own.
int terminal = -1;
termios found;

void restore_terminal() {
    tcsetattr(terminal, TCSANOW, &found);
}

void keep_terminal() {
    terminal = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (terminal >= 0 && (tcgetattr(terminal, &found) != 0 || !on_stop(restore_terminal))) {
        close(terminal);
        terminal = -1;
    }
}

// ---- the streams --------------------------------------------------------------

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
    for (std::size_t i = 0; i < done; ++i) {
        take_shown(bytes[i]);
    }
    return done == 0 && size != 0 ? -1 : static_cast<ssize_t>(done);
}

// One byte, from the editor's line or from descriptor 0; 0 at the end of
// input, -1 on an error.
ssize_t next_byte(char* byte, const std::string& prompt) {
    if (editing) {
        if (edited_taken == edited.size() && !edit_line(prompt)) {
            return 0;
        }
        *byte = edited[edited_taken++];
        return 1;
    }
    ssize_t n = 0;
    do {
        n = read(STDIN_FILENO, byte, 1);
    } while (n < 0 && errno == EINTR);
    return n;
}

ssize_t read_input(void*, char* bytes, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The program waits for input now: what it has shown of a line (a
    // prompt) goes to the log, and is the editor's prompt.
    std::fflush(output);
    const std::string prompt(shown, shown_length);
    if (shown_length != 0) {
        end_shown_line('~');
    }
    const ssize_t n = next_byte(bytes, prompt);
    if (n == 1) {
        take_read(bytes[0]);
    } else {
        end_word();
    }
    return n;
}

void finish() {
    if (output != nullptr) {
        std::fflush(output);
    }
    if (editing) {
        editor_finish();
    }
    if (log_file != nullptr) {
        end_word();
        if (shown_length != 0) {
            end_shown_line('~');
        }
        static const char end[] = "session ends";
        log_line('=', end, sizeof end - 1);
        std::fclose(log_file);
        log_file = nullptr;
    }
}

bool install() {
    if (installed) {
        return true;
    }
    std::FILE* in = fopencookie(nullptr, "r", {read_input, nullptr, nullptr, nullptr});
    std::FILE* out = fopencookie(nullptr, "w", {nullptr, write_output, nullptr, nullptr});
    if (in == nullptr || out == nullptr) {
        std::fprintf(stderr, "%s: cannot route standard output and input: %s\n",
                     program_name().c_str(), std::strerror(errno));
        return false;
    }
    std::fflush(stdout);
    setvbuf(out, nullptr, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, BUFSIZ);
    setvbuf(in, nullptr, _IONBF, 0);
    screen = stdout;
    keyboard = stdin;
    output = out;
    stdout = out;
    stdin = in;
    std::atexit(finish);
    installed = true;
    return true;
}

} // namespace

bool session_log_open(const char* path, int argc, char* argv[]) {
    log_file = std::fopen(path, "a");
    if (log_file == nullptr) {
        std::fprintf(stderr, "%s: cannot open the session log '%s': %s\n", program_name().c_str(),
                     path, std::strerror(errno));
        return false;
    }
    if (!install()) {
        std::fclose(log_file);
        log_file = nullptr;
        return false;
    }
    std::string start = "session starts:";
    for (int i = 0; i < argc; ++i) {
        start += ' ';
        start += argv[i];
    }
    log_line('=', start.data(), start.size());
    return true;
}

void line_editing_start() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !install()) {
        return;
    }
    keep_terminal();
    editing = editor_start(keyboard, screen);
}
