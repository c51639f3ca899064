// The floor of a monitor that shows each frame as soon as it is whole: one
// wait per arrival, one read, each whole frame's dump line written in one
// write, nothing else. Run by xbee-bench-live in the monitor's place, its
// processor time per frame is what the wake-ups alone cost on this machine.
//
//   xbee-bench-live stream SECONDS xbee-bench-monitor-floor
//
// Takes the monitor's arguments (--device PATH --monitor) and ignores all
// but the path.
#include "device_argument.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A wait as long as the monitor's longest: the run ends by signal well before.
constexpr int wait_ms = 60000;

unsigned char held[4096];
std::size_t held_count = 0;

char* put_hex(char* at, unsigned char byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    if (byte >= 0x10) {
        *at++ = digits[byte >> 4];
    }
    *at++ = digits[byte & 0xF];
    return at;
}

// The dump lines of the whole frames held, in one write; the rest kept.
bool show_whole_frames() {
    static char text[sizeof held * 3 + 64];
    char* at = text;
    std::size_t start = 0;
    while (start < held_count) {
        if (held[start] != 0x7E) {
            ++start;
            continue;
        }
        if (held_count - start < 3) {
            break;
        }
        const std::size_t length = (std::size_t{held[start + 1]} << 8) | held[start + 2];
        const std::size_t size = length + 4;
        if (size > sizeof held) {
            ++start;
            continue;
        }
        if (held_count - start < size) {
            break;
        }
        unsigned sum = 0;
        for (std::size_t k = 0; k < size; ++k) {
            at = put_hex(at, held[start + k]);
            *at++ = ' ';
            if (k >= 3) {
                sum += held[start + k];
            }
        }
        const char* verdict = (sum & 0xFF) == 0xFF ? ". crc ok\n" : ". crc bad\n";
        at = static_cast<char*>(std::memcpy(at, verdict, std::strlen(verdict))) +
             std::strlen(verdict);
        start += size;
        if (static_cast<std::size_t>(at - text) > sizeof text - sizeof held) {
            break;
        }
    }
    std::memmove(held, held + start, held_count - start);
    held_count -= start;
    const std::size_t n = static_cast<std::size_t>(at - text);
    return n == 0 || write(STDOUT_FILENO, text, n) == static_cast<ssize_t>(n);
}

} // namespace

int main(int argc, char* argv[]) {
    const char* path = device_argument(argc, argv);
    if (path == nullptr) {
        std::fputs("usage: xbee-bench-monitor-floor --device PATH [--monitor]\n", stderr);
        return 2;
    }
    const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return 1;
    }
    // What xbee-bench-live waits for before it starts the stream.
    constexpr char ready[] = "Baud: 9600 (the floor)\n";
    if (write(STDOUT_FILENO, ready, sizeof ready - 1) != sizeof ready - 1) {
        return 1;
    }
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        const int woke = poll(&watch, 1, wait_ms);
        if (woke <= 0) {
            return woke == 0 ? 0 : 1;
        }
        const ssize_t n = read(fd, held + held_count, sizeof held - held_count);
        if (n <= 0) {
            return n == 0 ? 0 : 1;
        }
        held_count += static_cast<std::size_t>(n);
        if (!show_whole_frames()) {
            return 1;
        }
        if (held_count == sizeof held) {
            held_count = 0; // no frame is this long: noise
        }
    }
}
