// The line editor behind line_editing_start, chosen at link time: libedit,
// or none where the build has no libedit.
#pragma once

#include <cstdio>
#include <string>

// False when there is no editor; otherwise it reads from in and draws on
// out from now on, with the history of earlier sessions loaded.
bool editor_start(std::FILE* in, std::FILE* out);
// The next line, without its line end, after the prompt; false at the end of
// input (Ctrl-D at an empty line).
bool editor_line(const std::string& prompt, std::string& line);
// Saves the history.
void editor_finish();
