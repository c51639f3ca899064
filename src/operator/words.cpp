#include "words.h"

#include "adapter_choice.h"
#include "console_streams.h"
#include "console_words.h"
#include "entry.h"
#include "ftdi.h"
#include "live.h"
#include "operator_notes.h"
#include "platform.h"
#include "prompt_notes.h"
#include "safe_text.h"
#include "session_log.h"
#include "stop.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

bool reconnecting;
bool lost;
// The last note of a wait for the adapter: each is said once, until another.
std::string said_while_waiting;

// Between two looks for the adapter while it is gone.
constexpr std::uint32_t return_poll_ms = 500;
// Of a line refused meanwhile, as much as its note repeats.
constexpr std::size_t refused_shown = 120;

// What the operator typed, quoted in a note, which shows it safe.
std::string quoted(const char* text, std::size_t length) {
    return "'" + std::string(text, length < refused_shown ? length : refused_shown) + "'";
}

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// ---- --lines ------------------------------------------------------------------

// A line up to its line end (a CR before it dropped); an empty line is
// skipped as the blanks between words are. What cannot go as typed, a line
// of blanks alone or one holding a NUL byte, gets a note that it was not sent.
int read_line(int (*next)(), char* word, unsigned room) {
    const unsigned longest = room - 1 < longest_text_line ? room - 1 : longest_text_line;
    for (;;) {
        int c = next();
        if (c == EOF) {
            return word_end_of_input;
        }
        unsigned count = 0;
        bool nul = false;
        bool blank = true;
        bool cr_last = false;
        for (; c != EOF && c != '\n'; c = next()) {
            if (count < longest) {
                word[count] = static_cast<char>(c);
            }
            ++count;
            nul = nul || c == '\0';
            blank = blank && is_blank(c);
            cr_last = c == '\r';
        }
        if (cr_last) {
            --count;
        }
        if (count == 0) {
            if (c == EOF) {
                return word_end_of_input;
            }
            continue;
        }
        if (blank) {
            note_operator("a line of " + std::to_string(count) + " blank" +
                          (count == 1 ? "" : "s") + " alone: nothing sent");
            return word_refused;
        }
        if (count > longest) {
            note_operator("line too long: " + std::to_string(count) + " bytes, a packet carries " +
                          std::to_string(longest) + "; nothing sent");
            return word_refused;
        }
        word[count] = '\0';
        if (nul) {
            word[0] = '\0';
            note_operator("the line holds a NUL byte: nothing sent");
            return word_refused;
        }
        return static_cast<int>(count);
    }
}

// ---- words that look like commands -----------------------------------------------

// At a terminal: "++" or "##" that forms no AT command, or '#' before
// anything but a digit, is sent as text as the command set says; a note
// tells the operator so.
void note_lookalike(const char* word, std::size_t length) {
    if (length < 2 || !isatty(STDIN_FILENO)) {
        return;
    }
    const char first = word[0];
    if ((first == '+' || first == '#') && word[1] == first) {
        std::uint8_t upper[msg_size];
        for (std::size_t i = 0; i <= length; ++i) {
            const char c = word[i];
            upper[i] = static_cast<std::uint8_t>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
        if (!is_at_command(upper, length, first)) {
            note_operator(quoted(word, length) + " is not an AT command: sent as text");
        }
        return;
    }
    // #5 to #9 are target choices the console refuses itself.
    if (first == '#' && !(length == 2 && word[1] >= '0' && word[1] <= '9')) {
        note_operator(quoted(word, length) + " is not a target choice (#0 to #4): sent as text");
    }
}

// ---- the adapter gone ------------------------------------------------------------

// Once a call has failed, whether the back end knows the adapter is gone: a
// single failed write is no unplugged adapter. The live console watches the
// adapter between words and has shown that it is gone.
bool adapter_gone() {
    return (ftStatus != FT_OK || live_requested()) && d2xx_adapter_gone(ftHandle);
}

void note_while_waiting(const std::string& text) {
    if (text != said_while_waiting) {
        said_while_waiting = text;
        note_operator(text + "; still waiting (Ctrl-C ends)");
    }
}

// What the operator typed while the adapter was away: one line, refused.
// False when the input ended or the line was the quit command.
bool refuse_typed_line() {
    std::string line;
    for (;;) {
        stop_if_signalled();
        const int c = console_read_char();
        if (c == EOF) {
            stop_if_signalled();
            return false;
        }
        if (c == '\n') {
            break;
        }
        if (line.size() < refused_shown) {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    if (line == "#") {
        return false;
    }
    if (line.find_first_not_of(" \t\r\v\f") != std::string::npos) {
        note_operator("the adapter is not back: " + quoted(line.data(), line.size()) + " not sent");
    }
    return true;
}

// Waits for the adapter chosen to be attached again and opens it with the
// line as it was; false when the operator ended the session meanwhile.
bool await_return() {
    close_adapter();
    said_while_waiting.clear();
    for (;;) {
        stop_if_signalled();
        if (chosen_adapter_attached() && open_chosen_adapter(&ftHandle) == FT_OK) {
            std::string why;
            if (opened_adapter_is_kept(why)) {
                break;
            }
            close_adapter();
            note_while_waiting("a device is at the adapter's place but " + why);
        }
        if (console_input_waiting(return_poll_ms) && !refuse_typed_line()) {
            return false;
        }
    }
    adapter_opened();
    SetDevice_Baudrate();
    flush_rx_buffer();
    note_operator("the adapter is back: the session goes on");
    return true;
}

int check_word(int read, const char* word) {
    if (read < 0 && read != word_too_long) {
        return read;
    }
    if (adapter_gone()) {
        const std::string what =
            read >= 0 ? quoted(word, static_cast<std::size_t>(read)) + " not sent" : "nothing sent";
        if (!reconnecting) {
            note_operator("the adapter is gone: " + what +
                          " and the session ends; plug it in and start again, or start "
                          "with --reconnect to wait for it");
            lost = true;
            return word_end_of_input;
        }
        if (!adapter_identity_kept()) {
            note_operator("the adapter is gone: " + what +
                          " and the session ends; it could not be known again (above)");
            lost = true;
            return word_end_of_input;
        }
        note_operator("the adapter is gone: " + what + "; waiting for it to return (Ctrl-C ends)");
        if (!await_return()) {
            lost = true;
            return word_end_of_input;
        }
        return word_refused;
    }
    if (read >= 0 && !note_prompt_word(word, static_cast<std::size_t>(read))) {
        note_lookalike(word, static_cast<std::size_t>(read));
    }
    return read;
}

} // namespace

void words_start(bool lines, bool reconnect) {
    reconnecting = reconnect;
    if (reconnect) {
        keep_adapter_identity();
        // console_input_waiting looks at the descriptor: no byte may wait
        // unseen in stdin's buffer.
        std::setvbuf(stdin, nullptr, _IONBF, 0);
    }
    if (lines) {
        word_reader = read_line;
        session_log_whole_lines();
    }
    word_check = check_word;
    prompt_notes_start(lines);
}

bool adapter_lost() {
    return lost;
}
