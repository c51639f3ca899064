#include "line_editor.h"

#include <cstdlib>
#include <editline/readline.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int history_kept = 500;
std::string history_path;

std::FILE* screen;
std::string shown_prompt;
EditorKey state = EditorKey::more;
std::string finished;
// The length of the line being typed; the editor's own count is stale until
// the first key of a line.
int typed;

void take_line(char* line) {
    rl_callback_handler_remove();
    if (line == nullptr) {
        state = EditorKey::ended;
        return;
    }
    finished = line;
    std::free(line);
    state = EditorKey::line;
}

int columns() {
    winsize size{};
    return ioctl(fileno(screen), TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

} // namespace

bool editor_start(std::FILE* in, std::FILE* out, bool live) {
    rl_instream = in;
    rl_outstream = out;
    screen = out;
    // The editor's handlers would pass a Ctrl-C on to the whole process group.
    rl_catch_signals = live ? 0 : 1;
    rl_initialize();
    stifle_history(history_kept);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        history_path = std::string(home) + "/.xbee_console_history";
        read_history(history_path.c_str());
    }
    return true;
}

bool editor_line(const std::string& prompt, std::string& line) {
    char* read = readline(prompt.c_str());
    if (read == nullptr) {
        return false;
    }
    if (*read != '\0') {
        add_history(read);
    }
    line = read;
    std::free(read);
    return true;
}

void editor_finish() {
    if (!history_path.empty()) {
        write_history(history_path.c_str());
    }
}

void editor_begin(const std::string& prompt) {
    shown_prompt = prompt;
    state = EditorKey::more;
    typed = 0;
    rl_callback_handler_install(prompt.c_str(), take_line);
}

EditorKey editor_key(std::string& line) {
    rl_callback_read_char();
    typed = rl_end;
    if (state == EditorKey::line) {
        if (!finished.empty()) {
            add_history(finished.c_str());
        }
        line = finished;
    }
    return state;
}

void editor_hide() {
    // Up from the cursor's row to the prompt's first, then all below erased.
    const int width = columns();
    const int rows_above =
        (static_cast<int>(shown_prompt.size()) + (typed > 0 ? rl_point : 0)) / width;
    std::fputc('\r', screen);
    if (rows_above > 0) {
        std::fprintf(screen, "\033[%dA", rows_above);
    }
    std::fputs("\033[J", screen);
    std::fflush(screen);
}

void editor_show() {
    rl_forced_update_display();
    std::fflush(screen);
}

bool editor_drop_line() {
    if (typed == 0) {
        return false;
    }
    // Starting the line again empties it and draws the prompt below.
    rl_callback_handler_remove();
    std::fputs("^C\n", screen);
    std::fflush(screen);
    editor_begin(shown_prompt);
    return true;
}
