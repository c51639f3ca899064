// With --log, descriptor 1 becomes a pipe. A relay thread passes what comes
// out of it to the console as it is and to the log; every read of standard
// input (through the core's char_reader) first passes on itself what is still
// in the pipe, so the log keeps the order in which lines were shown and words
// read, and the prompt before a read is logged as a partial line. Both sides
// read the pipe only under one lock and only what it holds, so neither can
// take bytes that the other passes later.
#include "console_streams.h"

#include "console_words.h"
#include "live.h"
#include "operator_notes.h"
#include "session_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <windows.h>

namespace {

constexpr unsigned pipe_size = 64 * 1024;
// How often the relay looks into the pipe while the program is not reading.
constexpr DWORD relay_period_ms = 10;

bool logging;
bool live;
// The console keeps the rest of a line it has handed over in part, so the
// live wait comes only before a line's first byte.
bool at_line_start = true;
int screen = -1;    // the original descriptor 1
int pipe_out = -1;  // the pipe's read end
HANDLE pipe_handle; // the same, for PeekNamedPipe
HANDLE relay;
bool relay_stop;
CRITICAL_SECTION lock;
CONDITION_VARIABLE wake_relay;

// Passes on everything the pipe holds, under the lock. False once the pipe
// is broken.
bool pass_on() {
    char bytes[4096];
    for (;;) {
        DWORD held = 0;
        if (!PeekNamedPipe(pipe_handle, nullptr, 0, nullptr, &held, nullptr)) {
            return false;
        }
        if (held == 0) {
            return true;
        }
        const int n = _read(pipe_out, bytes, held < sizeof bytes ? held : sizeof bytes);
        if (n <= 0) {
            return false;
        }
        for (int done = 0; done < n;) {
            const int written = _write(screen, bytes + done, static_cast<unsigned>(n - done));
            if (written <= 0) {
                break;
            }
            done += written;
        }
        session_log_shown(bytes, static_cast<std::size_t>(n));
    }
}

DWORD WINAPI relay_output(void*) {
    EnterCriticalSection(&lock);
    while (!relay_stop && pass_on()) {
        SleepConditionVariableCS(&wake_relay, &lock, relay_period_ms);
    }
    LeaveCriticalSection(&lock);
    return 0;
}

// At exit, a stop signal's included: what is left in the pipe reaches the
// console and the log before the end mark, and descriptor 1 is the console
// again for anything written after.
void finish() {
    std::fflush(stdout);
    EnterCriticalSection(&lock);
    relay_stop = true;
    WakeConditionVariable(&wake_relay);
    LeaveCriticalSection(&lock);
    WaitForSingleObject(relay, INFINITE);
    pass_on();
    _dup2(screen, 1);
    session_log_end();
    logging = false;
}

// The console's reads of standard input, below.
int read_input();

bool route_output() {
    int ends[2];
    std::fflush(stdout);
    screen = _dup(1);
    if (screen < 0 || _pipe(ends, pipe_size, _O_BINARY | _O_NOINHERIT) != 0) {
        return false;
    }
    pipe_out = ends[0];
    pipe_handle = reinterpret_cast<HANDLE>(_get_osfhandle(pipe_out));
    if (_dup2(ends[1], 1) != 0) {
        return false;
    }
    _close(ends[1]);
    // A console shows each write at once, as it did before.
    if (_isatty(screen)) {
        setvbuf(stdout, nullptr, _IONBF, 0);
    }
    InitializeCriticalSection(&lock);
    InitializeConditionVariable(&wake_relay);
    relay = CreateThread(nullptr, 0, relay_output, nullptr, 0, nullptr);
    if (relay == nullptr) {
        _dup2(screen, 1);
        return false;
    }
    return true;
}

} // namespace

bool session_log_open(const char* path, int argc, char* argv[]) {
    if (!session_log_begin(path, argc, argv)) {
        return false;
    }
    if (!route_output()) {
        std::fprintf(stderr, "%s: cannot route standard output: %s\n", program_name().c_str(),
                     std::strerror(errno));
        session_log_end();
        return false;
    }
    logging = true;
    char_reader = read_input;
    std::atexit(finish);
    return true;
}

// The Windows console edits its lines itself.
void line_editing_start() {}

void live_input_start() {
    // Unbuffered, so that no byte waits in the C library unseen by the wait.
    setvbuf(stdin, nullptr, _IONBF, 0);
    live = true;
    char_reader = read_input;
    // Routed as for a log, without one: the line shown is kept, and after
    // what arrives the prompt is shown again.
    if (!logging && route_output()) {
        logging = true;
        std::atexit(finish);
    }
}

namespace {

std::string last_prompt;

void nothing() {}

void show_prompt_again() {
    std::fputc('\n', stdout);
    std::fputs(last_prompt.c_str(), stdout);
    std::fflush(stdout);
}

// The console edits its lines itself and cannot be redrawn: what arrives is
// printed on lines of its own, the typed text kept by the console, and the
// prompt shown again under it.
void await_line() {
    if (live && at_line_start) {
        std::fflush(stdout);
        live_await_input(nothing, show_prompt_again);
    }
}

int next_char() {
    await_line();
    const int c = std::getchar();
    at_line_start = c == '\n' || c == EOF;
    return c;
}

// Every read of standard input in the program comes here once the log or
// the live console is on.
int read_input() {
    if (!logging) {
        return next_char();
    }
    std::fflush(stdout);
    EnterCriticalSection(&lock);
    pass_on();
    const std::string prompt = session_log_waiting();
    LeaveCriticalSection(&lock);
    if (!prompt.empty()) {
        last_prompt = prompt;
    }
    const int c = next_char();
    EnterCriticalSection(&lock);
    if (c == EOF) {
        session_log_input_ended();
    } else {
        session_log_read(static_cast<char>(c));
    }
    LeaveCriticalSection(&lock);
    return c;
}

} // namespace

bool console_input_waiting(unsigned ms) {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(in, &mode)) {
        // The console signals at every event: only a key typed counts, the
        // rest (the mouse, focus, keys let go) is read away.
        if (WaitForSingleObject(in, ms) != WAIT_OBJECT_0) {
            return false;
        }
        INPUT_RECORD records[64];
        DWORD count = 0;
        if (!PeekConsoleInputW(in, records, 64, &count)) {
            return false;
        }
        for (DWORD i = 0; i < count; ++i) {
            const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
            if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar != 0) {
                return true;
            }
        }
        ReadConsoleInputW(in, records, count, &count);
        return false;
    }
    DWORD held = 0;
    if (PeekNamedPipe(in, nullptr, 0, nullptr, &held, nullptr)) {
        if (held > 0) {
            return true;
        }
        Sleep(ms);
        return false;
    }
    // A file: all of it is there.
    return true;
}
