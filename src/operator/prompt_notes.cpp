/*
 * Writes short notes for someone typing commands at a terminal and leaves the words themselves
 * unchanged. prompt_notes_start has to run first: it records the mode and sets hint_words as the
 * prompt_start hook. note_prompt_word then makes an upper-case copy of a word and offers it to up
 * to three checks, stopping at the first one that writes a note. The checks compare the copy but
 * quote the word as it was typed.
 */
#include "prompt_notes.h"

#include "console_words.h"
#include "operator_notes.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

bool whole_lines;
bool hinted;
bool at_terminal;

// What the operator typed, quoted in a note, which shows it safe.
std::string quoted(const char* text, std::size_t length) {
    return "'" + std::string(text, length) + "'";
}

// ASCII only and independent of the locale. Other bytes pass unchanged, so the copy keeps the
// word's length and its offsets fit the original.
char upper_of(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Lower-case digits fail here, so the text must be upper-cased first.
bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void hint_words() {
    if (!hinted) {
        hinted = true;
        note_operator("++XX ##XX AT commands, #0-#4 target, + poll, - clear, # quit");
    }
}

// Commands whose value is text: a node identifier (NI, and ND and DN,
// which look one up). Any other takes a number in hex digits, and a value
// with another byte goes out as its text, unconverted.
constexpr std::array<const char*, 3> text_commands = {"NI", "ND", "DN"};

bool is_control_word(const std::string& upper) {
    const std::size_t n = upper.size();
    if (n == 1) {
        return upper[0] == '#' || upper[0] == '+' || upper[0] == '-';
    }
    if (n == 2) {
        return upper[0] == '#' && upper[1] >= '0' && upper[1] <= '9';
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(upper.data());
    return is_at_command(bytes, n, '+') || is_at_command(bytes, n, '#');
}

// For " #2" first is 1, last is 2 and the length is 3, so "#2" is tested and noted. A word without
// outer blanks, or made of blanks alone, gets no note.
bool note_blanks(const char* word, std::size_t length, const std::string& upper) {
    const std::size_t first = upper.find_first_not_of(" \t\r\v\f");
    const std::size_t last = upper.find_last_not_of(" \t\r\v\f");
    if (first == std::string::npos || (first == 0 && last + 1 == length) ||
        !is_control_word(upper.substr(first, last + 1 - first))) {
        return false;
    }
    note_operator(quoted(word, length) +
                  " is sent as text: a control word counts only alone on its line, "
                  "without blanks");
    return true;
}

// "++IDXYZ" splits into the command ID and the value XYZ; X is no hex digit, so the note lists 58
// 59 5A. With four bytes or fewer there is no value to judge.
bool note_text_value(const char* word, std::size_t length, const std::string& upper) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(upper.data());
    if (length <= 4 || !(is_at_command(bytes, length, '+') || is_at_command(bytes, length, '#'))) {
        return false;
    }
    const std::string command = upper.substr(2, 2);
    for (const char* text : text_commands) {
        if (command == text) {
            return false;
        }
    }
    const std::string value = upper.substr(4);
    bool hex = true;
    for (const char c : value) {
        hex = hex && is_hex(c);
    }
    if (hex) {
        return false;
    }
    std::string sent;
    for (const char c : value) {
        // Room for a space, two digits and the terminating null.
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", static_cast<unsigned char>(c));
        sent += byte;
    }
    note_operator(quoted(word, length) + ": " + quoted(word + 4, length - 4) +
                  " is no hexadecimal number: " + quoted(command.data(), 2) +
                  " gets it as text, the bytes" + sent);
    return true;
}

bool note_quit_words(const char* word, std::size_t length, const std::string& upper) {
    for (const char* quit : {"HELP", "QUIT", "EXIT"}) {
        if (upper == quit) {
            note_operator(quoted(word, length) +
                          " is sent as text to the target: # quits, and --help lists the words");
            return true;
        }
    }
    return false;
}

} // namespace

void prompt_notes_start(bool lines) {
    whole_lines = lines;
    // Input alone decides whether words get notes; the hint also needs output to be a terminal.
    at_terminal = isatty(STDIN_FILENO) != 0;
    if (at_terminal && isatty(STDOUT_FILENO) != 0) {
        prompt_start = hint_words;
    }
}

bool note_prompt_word(const char* word, std::size_t length) {
    if (!at_terminal || length == 0) {
        return false;
    }
    std::string upper(word, length);
    for (char& c : upper) {
        c = upper_of(c);
    }
    return (whole_lines && note_blanks(word, length, upper)) ||
           note_text_value(word, length, upper) || note_quit_words(word, length, upper);
}
