// Standard output and input become glibc cookie streams. Output goes to
// descriptor 1 unchanged; the line being shown is kept, for the log and as
// the editor's prompt. Input is handed over one byte at a time, so that each
// word is logged when the console takes it, from descriptor 0 or from the
// line the editor returned.
#include "console_streams.h"

#include "line_editor.h"
#include "operator_notes.h"
#include "platform.h"
#include "session_log.h"
#include "stop.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool editing;
bool installed;
std::FILE* screen;   // the original standard output, for the editor
std::FILE* keyboard; // the original standard input, for the editor
std::FILE* output;   // the cookie stream standing in for standard output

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
    session_log_shown(bytes, done);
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
    const std::string prompt = session_log_waiting();
    const ssize_t n = next_byte(bytes, prompt);
    if (n == 1) {
        session_log_read(bytes[0]);
    } else {
        session_log_input_ended();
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
    session_log_end();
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
    if (!session_log_begin(path, argc, argv)) {
        return false;
    }
    if (!install()) {
        session_log_end();
        return false;
    }
    return true;
}

void line_editing_start() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || !install()) {
        return;
    }
    keep_terminal();
    editing = editor_start(keyboard, screen);
}

bool console_input_waiting(unsigned ms) {
    // What was read already and not yet taken: the editor's line, or the
    // buffer of the standard input the console started with.
    if (editing && edited_taken < edited.size()) {
        return true;
    }
#ifdef __GLIBC__
    if (!installed && stdin->_IO_read_ptr < stdin->_IO_read_end) {
        return true;
    }
#endif
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&watch, 1, static_cast<int>(ms));
    } while (ready < 0 && errno == EINTR && platform_stop_signal() == 0);
    return ready > 0;
}
