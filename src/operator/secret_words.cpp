/*
 * Recognises words that set a key and masks the key's value in lines shown afterwards. One test of
 * a word serves both single words and whole lines; the masking takes its command from the caller.
 */
#include "secret_words.h"

#include <cstdio>

namespace {

constexpr const char* secret_commands[] = {"KY", "NK"};

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_white_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::size_t secret_value_at(const char* word, std::size_t length) {
    // The length test comes first, so the four characters read are there. A bare "++KY" gives 0,
    // while "++ky12" gives 4, where "12" begins.
    if (length <= 4 || word[0] != word[1] || (word[0] != '+' && word[0] != '#')) {
        return 0;
    }
    for (const char* command : secret_commands) {
        if (upper(word[2]) == command[0] && upper(word[3]) == command[1]) {
            return 4;
        }
    }
    return 0;
}

bool line_sets_secret(const std::string& line) {
    for (std::size_t start = 0; start < line.size();) {
        std::size_t end = start;
        while (end < line.size() && !is_white_space(line[end])) {
            ++end;
        }
        if (secret_value_at(line.data() + start, end - start) != 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

bool mask_secret_echo(std::string& line, const char* command) {
    const std::string echo = std::string("AT-Command: AT") + command;
    if (const std::size_t at = line.find(echo); at != std::string::npos) {
        line.replace(at + echo.size(), std::string::npos, secret_mask);
        return false;
    }
    const std::size_t verdict = line.find(" . crc");
    if (verdict == std::string::npos) {
        return false;
    }
    char bytes[8];
    // For "KY" this is " 4B 59 ": seven characters and the terminator fill the buffer.
    std::snprintf(bytes, sizeof bytes, " %X %X ", static_cast<unsigned char>(command[0]),
                  static_cast<unsigned char>(command[1]));
    const std::size_t at = line.find(bytes);
    // Without the command's bytes before the verdict, all of the dump goes.
    const std::size_t from = at == std::string::npos || at > verdict ? 0 : at + 6;
    // Here at + 6 is the blank after the second byte; it goes with the value, so one is put back
    // before the mask.
    line.replace(from, verdict - from, std::string(from == 0 ? "" : " ") + secret_mask);
    return true;
}
