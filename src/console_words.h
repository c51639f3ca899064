// What the console takes as a word, shared with the operator's side: the
// room a word has, what reading one can give besides its length, the hooks
// through which an operator feature reads or checks the words, and which
// words are AT commands.
#pragma once

#include "xbee_api.h"

#include <cstddef>
#include <cstdint>

// The longest word or text line and its terminating zero.
inline constexpr int msg_size =
    (longest_text_line > longest_word ? longest_text_line : longest_word) + 1;

// What reading a word gives besides the word's length: word_refused when
// an operator feature told the operator why the word is not carried out.
enum : int { word_end_of_input = -1, word_too_long = -2, word_holds_nul = -3, word_refused = -4 };

// Set by operator features, left null otherwise. word_reader reads the next
// word in place of the blank-separated reading: into word (room bytes with
// its zero), from next, which reads one character of standard input as the
// console does, or EOF. word_check runs after each word is read, with what
// the reading gave and the word, and returns what the console goes on with.
using WordReader = int (*)(int (*next)(), char* word, unsigned room);
using WordCheck = int (*)(int read, const char* word);
extern WordReader word_reader;
extern WordCheck word_check;
// Set by an operator feature, left null otherwise: runs as each prompt is
// about to be shown, before its text.
using PromptHook = void (*)();
extern PromptHook prompt_start;

// Set by operator features, left null otherwise: reads the next character
// of standard input in place of getchar (the live console, the line editor,
// the session log), with getchar's results: a byte as unsigned char, or EOF
// at the end of input or on an error, which std::ferror(stdin) then tells.
using CharReader = int (*)();
extern CharReader char_reader;
// Every read of standard input: through char_reader when set, getchar
// otherwise.
int console_read_char();

// "++" or "##" (prefix '+' or '#'), at least 4 characters, a letter or '%'
// third: the command the console sends, given the word in upper case.
bool is_at_command(const std::uint8_t* upper, std::size_t length, char prefix);
