// Standard output is tapped (platform_tap_output): it goes to descriptor 1
// unchanged, and the line being shown is kept, for the log and as the
// editor's prompt. The console reads its input through the core's char_reader
// one byte at a time, so that each word is logged when the console takes it,
// from standard input or from the line the editor returned.
#include "console_streams.h"

#include "console_words.h"
#include "line_editor.h"
#include "live.h"
#include "operator_notes.h"
#include "platform.h"
#include "session_log.h"
#include "stop.h"

#include <cerrno>
#include <csignal>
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
bool live;
std::FILE* screen; // descriptor 1 untapped, for the editor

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

// The terminal has hung up: the editor would read nothing from it again.
bool hung_up() {
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

void show_prompt() {
    std::fflush(stdout);
    editor_show();
}

// Set once the run went on after Ctrl-Z: the prompt is to be drawn again.
volatile std::sig_atomic_t resumed = 0;

bool resume_pending() {
    return resumed != 0;
}

// The live console's line: a key at a time, with what arrives shown above
// the prompt between keys.
bool edit_line_live(const std::string& prompt) {
    std::fputc('\r', screen);
    std::fflush(screen);
    // One that came while the last word ran ended its wait, or came too late to.
    platform_take_interrupt();
    resumed = 0;
    editor_begin(prompt);
    for (;;) {
        live_await_input(editor_hide, show_prompt, resume_pending);
        if (resumed != 0) {
            // Whatever the shell wrote meanwhile stays; the line goes below it.
            resumed = 0;
            std::fputs("\r\n", screen);
            show_prompt();
            continue;
        }
        if (platform_take_interrupt()) {
            if (!editor_drop_line()) {
                std::fputc('\n', screen);
                std::fflush(screen);
                live_end_by_interrupt();
            }
            continue;
        }
        const EditorKey key = hung_up() ? EditorKey::ended : editor_key(edited);
        if (key == EditorKey::line) {
            edited += '\n';
            edited_taken = 0;
            return true;
        }
        if (key == EditorKey::ended) {
            std::fputc('\n', screen);
            std::fflush(screen);
            return false;
        }
    }
}

// Without an editor the prompt shown stays, and what arrives follows it;
// the prompt is shown again under it, as the console shows it.
std::string last_prompt;

void nothing() {}

void show_prompt_again() {
    std::fputc('\n', stdout);
    std::fputs(last_prompt.c_str(), stdout);
    std::fflush(stdout);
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

// Ctrl-Z while the live editor holds the terminal: it is handed back in the
// modes it was found in, the run stops as SIGTSTP's default does, and on
// SIGCONT takes the terminal again in the editor's modes. Only
// async-signal-safe calls; the prompt is drawn again outside.
void on_suspend(int) {
    const int saved = errno;
    termios editing{};
    const bool known = tcgetattr(terminal, &editing) == 0;
    tcsetattr(terminal, TCSANOW, &found);
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr);
    raise(SIGTSTP);
    // Continued: the mask of the handler's entry comes back as it returns.
    sigaction(SIGTSTP, &ours, nullptr);
    if (known) {
        tcsetattr(terminal, TCSANOW, &editing);
    }
    resumed = 1;
    errno = saved;
}

void handle_suspend() {
    struct sigaction action {};
    action.sa_handler = on_suspend;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGTSTP, &action, nullptr);
}

// ---- the input ----------------------------------------------------------------

// getchar, but an interrupted read is read again: a caught Ctrl-C is no
// input error.
int read_stdin() {
    for (;;) {
        const int c = std::getchar();
        if (c != EOF || !std::ferror(stdin) || errno != EINTR || platform_stop_signal() != 0) {
            return c;
        }
        std::clearerr(stdin);
    }
}

// One byte, from the editor's line or from standard input; EOF at the end
// of input or on an error.
int next_byte(const std::string& prompt) {
    if (editing) {
        if (edited_taken == edited.size() && !(live ? edit_line_live(prompt) : edit_line(prompt))) {
            return EOF;
        }
        return static_cast<unsigned char>(edited[edited_taken++]);
    }
    if (live) {
        if (!prompt.empty()) {
            last_prompt = prompt;
        }
        live_await_input(nothing, show_prompt_again);
    }
    return read_stdin();
}

int read_input() {
    // The program waits for input now: what it has shown of a line (a
    // prompt) goes to the log, and is the editor's prompt.
    std::fflush(stdout);
    const std::string prompt = session_log_waiting();
    const int c = next_byte(prompt);
    if (c != EOF) {
        session_log_read(static_cast<char>(c));
    } else {
        session_log_input_ended();
    }
    return c;
}

void finish() {
    std::fflush(stdout);
    if (editing) {
        editor_finish();
    }
    session_log_end();
}

bool install() {
    if (installed) {
        return true;
    }
    screen = platform_tap_output(session_log_shown);
    if (screen == nullptr) {
        std::fprintf(stderr, "%s: cannot route standard output: %s\n", program_name().c_str(),
                     std::strerror(errno));
        return false;
    }
    char_reader = read_input;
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
    editing = editor_start(stdin, screen, live);
    if (editing && live) {
        platform_catch_interrupts(true);
        // Without its own handlers (editor_start), the editor leaves Ctrl-Z
        // to the console.
        if (terminal >= 0) {
            handle_suspend();
        }
    }
}

void live_input_start() {
    // No byte may wait in stdin's buffer unseen by the wait for input.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    live = install();
}

bool console_input_waiting(unsigned ms) {
    // What was read already and not yet taken: the editor's line. Standard
    // input is unbuffered where this is asked (words_start), so nothing else
    // waits unseen.
    if (editing && edited_taken < edited.size()) {
        return true;
    }
    pollfd watch{STDIN_FILENO, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&watch, 1, static_cast<int>(ms));
    } while (ready < 0 && errno == EINTR && platform_stop_signal() == 0);
    return ready > 0;
}
