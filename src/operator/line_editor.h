// The line editor behind line_editing_start, chosen at link time: libedit,
// or none where the build has no libedit.
#pragma once

#include <cstdio>
#include <string>

// False when there is no editor; otherwise it reads from in and draws on
// out from now on, with the history of earlier sessions loaded. For the live
// console (keys one at a time, below) the console's own signal handlers see
// every Ctrl-C.
bool editor_start(std::FILE* in, std::FILE* out, bool live);
// The next line, without its line end, after the prompt; false at the end of
// input (Ctrl-D at an empty line).
bool editor_line(const std::string& prompt, std::string& line);
// Saves the history.
void editor_finish();

// For the live console, the line is read a key at a time, so that between
// keys what arrives can be shown. editor_begin shows the prompt; then each
// editor_key takes one key, once standard input can be read.
enum class EditorKey { more, line, ended };
void editor_begin(const std::string& prompt);
EditorKey editor_key(std::string& line);
// Takes the prompt and the typed text off the screen, the cursor left at the
// start of their first row; editor_show draws them again, cursor where it was.
void editor_hide();
void editor_show();
// Drops what was typed; false when nothing was.
bool editor_drop_line();
