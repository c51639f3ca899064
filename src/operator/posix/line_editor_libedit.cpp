#include "line_editor.h"

#include <cstdlib>
#include <editline/readline.h>

namespace {

constexpr int history_kept = 500;
std::string history_path;

} // namespace

bool editor_start(std::FILE* in, std::FILE* out) {
    rl_instream = in;
    rl_outstream = out;
    rl_initialize();
    stifle_history(history_kept);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        history_path = std::string(home) + "/.xbee_console_history";
        read_history(history_path.c_str());
    }
    return true;
}

bool editor_line(const std::string& prompt, std::string& line) {
    char* read = readline(prompt.c_str());
    if (read == nullptr) {
        return false;
    }
    if (*read != '\0') {
        add_history(read);
    }
    line = read;
    std::free(read);
    return true;
}

void editor_finish() {
    if (!history_path.empty()) {
        write_history(history_path.c_str());
    }
}
