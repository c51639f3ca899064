// The drive's own floor: a program that answers every line on its standard
// input with a prompt at once, so that xbee-bench-drive times nothing but its
// two pipes and the two processes waking up on them.
//
//   xbee-bench-drive SCRIPT -- xbee-bench-prompt-floor
#include <unistd.h>

namespace {

// Ends as the terminal's prompt does, so that the drive takes it for one.
constexpr char prompt[] = "\n[ floor ] Target #2 -> ";

bool put_prompt() {
    return write(STDOUT_FILENO, prompt, sizeof prompt - 1) == sizeof prompt - 1;
}

} // namespace

int main() {
    if (!put_prompt()) {
        return 1;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            return n == 0 ? 0 : 1;
        }
        for (ssize_t k = 0; k < n; ++k) {
            if (chunk[k] == '\n' && !put_prompt()) {
                return 1;
            }
        }
    }
}
