// What a newcomer at a terminal is told about the words typed at the prompt,
// on standard error, the words themselves carried out as the command set
// says: the control words once, as the first prompt appears; a value that is
// no hexadecimal number for a command that takes one; with --lines a control
// word with blanks around it; help, quit or exit, which go out as text.
#pragma once

#include <cstddef>

// At a terminal: the hint at the first prompt, and the notes from then on.
void prompt_notes_start(bool lines);

// The note a word gets, if any; true when it got one. Piped input gets none.
bool note_prompt_word(const char* word, std::size_t length);
