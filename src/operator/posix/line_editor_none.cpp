/*
 * Answers for an absent line editor: calls that return something report false or an ended input,
 * the rest do nothing.
 */
#include "line_editor.h"

bool editor_start(std::FILE*, std::FILE*, bool) {
    return false;
}

bool editor_line(const std::string&, std::string&) {
    return false;
}

void editor_finish() {}

void editor_begin(const std::string&) {}

EditorKey editor_key(std::string&) {
    return EditorKey::ended;
}

void editor_hide() {}

void editor_show() {}

bool editor_drop_line() {
    return false;
}
