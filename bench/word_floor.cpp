// The floor of a terminal that reads each chunk the adapter hands over as it
// comes: for every word on standard input, what waits on the line is read
// off, the word's request is written, and the wait, read and nothing else is
// repeated until the awaited answer is whole; then one line and the prompt in
// one write. Driven as the terminal is, its processor time per word is what
// those wake-ups cost on this machine by themselves.
//
//   xbee-bench-drive SCRIPT -- xbee-bench-word-floor --device PATH
//
// Knows the words of the processor-time script alone: `++ni`, `##sl` and
// `ping` to the router at #2, and `#2`, which only prompts.
#include "device_argument.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The router at #2 in sim/xbee_adr.cfg.
constexpr std::uint8_t router[8] = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA};
// Ends as the terminal's prompt does, so that the drive takes it for one.
constexpr char prompt[] = "answer\n\n[ floor ] Target #2 -> ";
// The answer wait of the terminal: the run ends well before it.
constexpr int answer_wait_ms = 6000;

std::uint8_t held[4096];
std::size_t held_count = 0;
std::uint8_t frame_id = 0;

// A frame around data: start, length, data, checksum.
std::size_t frame(std::uint8_t* out, const std::uint8_t* data, std::size_t size) {
    out[0] = 0x7E;
    out[1] = static_cast<std::uint8_t>(size >> 8);
    out[2] = static_cast<std::uint8_t>(size);
    unsigned sum = 0;
    for (std::size_t k = 0; k < size; ++k) {
        out[3 + k] = data[k];
        sum += data[k];
    }
    out[3 + size] = static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
    return size + 4;
}

// The request of a word and the frame type that answers it; 0 for a word
// that sends nothing.
std::uint8_t request(const char* word, std::uint8_t* out, std::size_t& size) {
    std::uint8_t data[32];
    std::size_t n = 0;
    std::uint8_t answer = 0;
    frame_id = static_cast<std::uint8_t>(frame_id % 255 + 1);
    if (std::strcmp(word, "++ni") == 0) {
        const std::uint8_t at[] = {0x08, frame_id, 'N', 'I'};
        n = sizeof at;
        std::memcpy(data, at, n);
        answer = 0x88;
    } else if (std::strcmp(word, "##sl") == 0 || std::strcmp(word, "ping") == 0) {
        const bool remote = word[0] == '#';
        data[n++] = remote ? 0x17 : 0x10;
        data[n++] = frame_id;
        std::memcpy(data + n, router, sizeof router);
        n += sizeof router;
        data[n++] = 0xFF;
        data[n++] = 0xFE;
        const char* tail = remote ? "\x02SL" : "\x00\x00ping";
        const std::size_t tail_size = remote ? 3 : 6;
        std::memcpy(data + n, tail, tail_size);
        n += tail_size;
        answer = remote ? 0x97 : 0x8B;
    } else {
        return 0;
    }
    size = frame(out, data, n);
    return answer;
}

// Whether a whole frame held is the answer of this type to the last request.
bool answer_held(std::uint8_t type) {
    for (std::size_t at = 0; at + 5 <= held_count;) {
        if (held[at] != 0x7E) {
            ++at;
            continue;
        }
        const std::size_t size = ((std::size_t{held[at + 1]} << 8) | held[at + 2]) + 4;
        if (held_count - at < size) {
            return false;
        }
        if (held[at + 3] == type && held[at + 4] == frame_id) {
            return true;
        }
        at += size;
    }
    return false;
}

bool put(const char* text, std::size_t size) {
    return write(STDOUT_FILENO, text, size) == static_cast<ssize_t>(size);
}

// One word: the line read off, the request written, the answer awaited.
bool serve(int fd, const char* word) {
    std::uint8_t out[64];
    std::size_t size = 0;
    const std::uint8_t answer = request(word, out, size);
    if (answer != 0) {
        while (read(fd, held, sizeof held) > 0) {
        }
        held_count = 0;
        if (write(fd, out, size) != static_cast<ssize_t>(size)) {
            return false;
        }
        while (!answer_held(answer)) {
            pollfd watch{fd, POLLIN, 0};
            if (poll(&watch, 1, answer_wait_ms) <= 0) {
                break;
            }
            const ssize_t n = read(fd, held + held_count, sizeof held - held_count);
            if (n <= 0) {
                return false;
            }
            held_count += static_cast<std::size_t>(n);
            if (held_count == sizeof held) {
                held_count = 0; // no answer is this long: noise
            }
        }
    }
    return put(prompt, sizeof prompt - 1);
}

} // namespace

int main(int argc, char* argv[]) {
    const char* path = device_argument(argc, argv);
    if (path == nullptr) {
        std::fputs("usage: xbee-bench-word-floor --device PATH\n", stderr);
        return 2;
    }
    const int fd = open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios line{};
    if (fd < 0 || tcgetattr(fd, &line) != 0) {
        std::perror(path);
        return 1;
    }
    // The terminal's line: 9600 8N1, raw, reads returning what waits.
    cfmakeraw(&line);
    cfsetspeed(&line, B9600);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &line) != 0 || !put(prompt, sizeof prompt - 1)) {
        return 1;
    }
    char text[4096];
    std::size_t text_count = 0;
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, text + text_count, sizeof text - 1 - text_count);
        if (n <= 0) {
            return n == 0 ? 0 : 1;
        }
        text_count += static_cast<std::size_t>(n);
        char* start = text;
        for (char* end; (end = static_cast<char*>(
                             std::memchr(start, '\n', text_count - (start - text)))) != nullptr;) {
            *end = '\0';
            if (std::strcmp(start, "#") == 0) {
                return 0;
            }
            if (!serve(fd, start)) {
                return 1;
            }
            start = end + 1;
        }
        text_count -= static_cast<std::size_t>(start - text);
        std::memmove(text, start, text_count);
        if (text_count == sizeof text - 1) {
            text_count = 0;
        }
    }
}
