#include "line_editor.h"

#include "operator_notes.h"
#include "platform.h"
#include "safe_text.h"
#include "secret_words.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <editline/readline.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int history_kept = 500;
// Far above what history_kept lines of words take; a larger file is not
// this program's history, and is neither read nor written over.
constexpr off_t history_bound = 1 << 20;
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

void note_history(const char* what, const char* why) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s the history '", program_name().c_str(), what);
    print_unambiguous(stderr, history_path.c_str());
    std::fprintf(stderr, "': %s\n", why);
}

// The editor reads through the descriptor opened here, so that what was
// checked is what it reads. False when the file is there and refused.
bool load_history() {
    const char* why = nullptr;
    std::FILE* file = platform_open_own(history_path.c_str(), &why);
    if (file == nullptr) {
        if (errno == ENOENT && std::strcmp(why, std::strerror(ENOENT)) == 0) {
            return true;
        }
        note_history("not reading", why);
        return false;
    }
    struct stat status {};
    const bool small = fstat(fileno(file), &status) == 0 && status.st_size <= history_bound;
    if (!small) {
        note_history("not reading", "larger than 1 MiB");
    } else {
        read_history(("/dev/fd/" + std::to_string(fileno(file))).c_str());
    }
    std::fclose(file);
    return small;
}

// The editor writes the history to an unnamed file; its bytes then replace
// the history file whole.
void save_history() {
    std::FILE* scratch = std::tmpfile();
    if (scratch == nullptr) {
        note_history("not saving", std::strerror(errno));
        return;
    }
    std::string text;
    if (write_history(("/dev/fd/" + std::to_string(fileno(scratch))).c_str()) == 0) {
        char chunk[4096];
        std::rewind(scratch);
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, scratch)) > 0;) {
            text.append(chunk, n);
        }
    }
    std::fclose(scratch);
    const char* why = nullptr;
    if (text.empty()) {
        note_history("not saving", "the editor wrote nothing");
    } else if (!platform_replace_file(history_path.c_str(), text.data(), text.size(), nullptr, true,
                                      &why)) {
        note_history("not saving", why);
    }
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
        if (!load_history()) {
            history_path.clear();
        }
    }
    return true;
}

namespace {

// A key typed is not kept; Up does not bring it back either.
void keep_in_history(const std::string& line) {
    if (!line.empty() && !line_sets_secret(line)) {
        add_history(line.c_str());
    }
}

} // namespace

bool editor_line(const std::string& prompt, std::string& line) {
    char* read = readline(prompt.c_str());
    if (read == nullptr) {
        return false;
    }
    line = read;
    std::free(read);
    keep_in_history(line);
    return true;
}

void editor_finish() {
    if (!history_path.empty()) {
        save_history();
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
        keep_in_history(finished);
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
