#include "line_editor.h"

bool editor_start(std::FILE*, std::FILE*) {
    return false;
}

bool editor_line(const std::string&, std::string&) {
    return false;
}

void editor_finish() {}
