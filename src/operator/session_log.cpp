#include "session_log.h"

#include "local_time.h"
#include "operator_notes.h"
#include "platform.h"
#include "safe_text.h"
#include "secret_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::FILE* log_file;

// The line being shown, and the word being read, until they end.
char shown[1024];
std::size_t shown_length;
char word[1024];
std::size_t word_length;
bool whole_lines;
// Where a terminal's control sequence (ESC '[' ... final byte) stands in
// the output: its parameters so far, or -1 outside one.
char sequence[16];
int sequence_length = -1;
// After a word that set a key: its command, until its echoes are masked.
char secret_command[3];

LocalStamp log_stamp{"%Y-%m-%dT%H:%M:%S"};

void timestamp() {
    char text[48];
    std::fprintf(log_file, "%s ", local_time_text(log_stamp, text, sizeof text));
}

// The lines logged so far go to the file when the program goes to wait, for
// the radio (it flushes standard output then) or for a word, rather than
// once a line.
void write_log() {
    if (log_file == nullptr) {
        return;
    }
    if (std::fflush(log_file) != 0 || std::ferror(log_file) != 0) {
        std::fprintf(stderr, "%s: writing the session log failed: %s; it ends here\n",
                     program_name().c_str(), std::strerror(errno));
        std::fclose(log_file);
        log_file = nullptr;
    }
}

// One log line: the time, a mark and the text. Marks: > a line shown, ~ the
// start of a line shown when the program waits for input (its rest follows
// on a line of its own), < a word read, = the session's start and end, and
// each screen clear ("= clear").
void log_line(char mark, const char* text, std::size_t length) {
    if (log_file == nullptr) {
        return;
    }
    timestamp();
    std::fprintf(log_file, "%c ", mark);
    print_unambiguous(log_file, text, length);
    std::fputc('\n', log_file);
}

void end_shown_line(char mark) {
    if (secret_command[0] != '\0') {
        std::string line(shown, shown_length);
        if (mask_secret_echo(line, secret_command)) {
            secret_command[0] = '\0';
        }
        log_line(mark, line.data(), line.size());
    } else {
        log_line(mark, shown, shown_length);
    }
    shown_length = 0;
}

void clear_shown() {
    if (shown_length != 0) {
        end_shown_line('>');
    }
    static const char clear[] = "clear";
    log_line('=', clear, sizeof clear - 1);
}

// A control sequence of the screen goes into no line: the one that erases
// the screen is a clear, the others (the cursor's moves) are dropped.
bool take_sequence(char c) {
    if (sequence_length < 0) {
        if (c != '\033') {
            return false;
        }
        sequence_length = 0;
        return true;
    }
    if (sequence_length == 0 && c != '[') {
        sequence_length = -1;
        return true;
    }
    if (sequence_length > 0 && c >= 0x40 && c <= 0x7E) {
        if (c == 'J' && sequence_length == 2 && sequence[1] == '2') {
            clear_shown();
        }
        sequence_length = -1;
        return true;
    }
    if (sequence_length < static_cast<int>(sizeof sequence)) {
        sequence[sequence_length++] = c;
    }
    return true;
}

void take_shown(char c) {
    if (take_sequence(c)) {
        return;
    }
    if (c == '\f') {
        clear_shown();
        return;
    }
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

} // namespace

bool session_log_begin(const char* path, int argc, char* argv[]) {
    const char* why = nullptr;
    log_file = platform_open_append_private(path, &why);
    if (log_file == nullptr) {
        std::fprintf(stderr, "%s: cannot open the session log '", program_name().c_str());
        print_unambiguous(stderr, path);
        std::fprintf(stderr, "': %s\n", why);
        return false;
    }
    std::string start = "session starts:";
    for (int i = 0; i < argc; ++i) {
        start += ' ';
        start += argv[i];
    }
    log_line('=', start.data(), start.size());
    write_log();
    return true;
}

void session_log_shown(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        take_shown(bytes[i]);
    }
    write_log();
}

std::string session_log_waiting() {
    std::string prompt(shown, shown_length);
    if (shown_length != 0) {
        end_shown_line('~');
    }
    write_log();
    return prompt;
}

void session_log_whole_lines() {
    whole_lines = true;
}

void session_log_read(char c) {
    if (whole_lines ? c == '\n' || c == '\r' : is_white_space(c)) {
        session_log_input_ended();
        return;
    }
    if (word_length == sizeof word) {
        session_log_input_ended();
    }
    word[word_length++] = c;
}

void session_log_input_ended() {
    if (word_length == 0) {
        return;
    }
    secret_command[0] = '\0';
    if (const std::size_t value = secret_value_at(word, word_length); value != 0) {
        secret_command[0] = static_cast<char>(word[2] & ~0x20);
        secret_command[1] = static_cast<char>(word[3] & ~0x20);
        secret_command[2] = '\0';
        std::string kept(word, value);
        kept += secret_mask;
        log_line('<', kept.data(), kept.size());
    } else {
        log_line('<', word, word_length);
    }
    word_length = 0;
}

void session_log_end() {
    if (log_file == nullptr) {
        return;
    }
    session_log_input_ended();
    if (shown_length != 0) {
        end_shown_line('~');
    }
    static const char end[] = "session ends";
    log_line('=', end, sizeof end - 1);
    write_log();
    if (log_file != nullptr) {
        std::fclose(log_file);
        log_file = nullptr;
    }
}
