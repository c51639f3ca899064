#include "console_words.h"

#include <cstdio>

WordReader word_reader;
WordCheck word_check;
CharReader char_reader;

int console_read_char() {
    return char_reader != nullptr ? char_reader() : std::getchar();
}
PromptHook prompt_start;

bool is_at_command(const std::uint8_t* upper, std::size_t length, char prefix) {
    return length >= 4 && upper[0] == prefix && upper[1] == prefix &&
           ((upper[2] >= 'A' && upper[2] <= 'Z') || upper[2] == '%');
}
