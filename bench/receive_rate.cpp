// Frames per second the terminal's receive side handles, on the frames of a
// file (one frame a line in hex), taken in turn for the given seconds:
//   decode   the checksum verdict and the frame's decoder, on rs232_in
//   receive  the whole path: an answer waiting on the adapter, read, dumped,
//            checked and decoded by rs232_read
//   load     the scripted adapter's own part of that: the answer put on it,
//            its status asked and the bytes read, nothing printed; bench/run
//            takes it off the receive figure for the terminal's part alone
// The scripted adapter on the virtual clock serves the bytes, so only
// processor time is measured, no waiting. The printed text goes to /dev/null.
//
//   xbee-bench-receive FRAMES SECONDS   prints "decode FPS", "receive FPS", "load FPS"
#include "ftdi.h"
#include "scripted_adapter.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using Frame = std::vector<std::uint8_t>;

std::vector<Frame> read_frames(const char* path) {
    std::ifstream in(path);
    std::vector<Frame> frames;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream bytes(line);
        Frame frame;
        for (unsigned value = 0; bytes >> std::hex >> value;) {
            frame.push_back(static_cast<std::uint8_t>(value));
        }
        frames.push_back(frame);
    }
    return frames;
}

void decode(const Frame& frame) {
    std::memcpy(rs232_in, frame.data(), frame.size());
    print_verdict(test_checksum(rs232_in));
    if (const DecodeFrame decoder = decoder_for(rs232_in[3]); decoder != nullptr) {
        frame_bytes_held = frame.size();
        decoder(rs232_in);
    }
}

void receive(const Frame& frame) {
    scripted::arrive(virtual_clock_now(), frame);
    rs232_read(0);
}

void load(const Frame& frame) {
    scripted::arrive(virtual_clock_now(), frame);
    std::uint32_t rx = 0, tx = 0, events = 0;
    FT_GetStatus(ftHandle, &rx, &tx, &events);
    static std::uint8_t taken[rs232_in_size];
    std::uint32_t got = 0;
    FT_Read(ftHandle, taken, rx, &got);
}

// Frames handled per second, in rounds over all frames until the time is up.
template <typename Handle>
double rate(const std::vector<Frame>& frames, double seconds, Handle handle) {
    const Clock::time_point start = Clock::now();
    std::uint64_t handled = 0;
    double passed = 0;
    do {
        for (int round = 0; round < 100; ++round) {
            for (const Frame& frame : frames) {
                handle(frame);
            }
            handled += frames.size();
        }
        passed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (passed < seconds);
    return static_cast<double>(handled) / passed;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: xbee-bench-receive FRAMES SECONDS\n", stderr);
        return 2;
    }
    const std::vector<Frame> frames = read_frames(argv[1]);
    const double seconds = std::atof(argv[2]);
    if (frames.empty() || seconds <= 0) {
        std::fputs("xbee-bench-receive: no frames or no time\n", stderr);
        return 1;
    }
    std::fflush(stdout);
    const int report = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);

    scripted::reset();
    if (FT_Open(0, &ftHandle) != FT_OK) {
        dprintf(report, "xbee-bench-receive: the scripted adapter does not open\n");
        return 1;
    }
    const double decoded = rate(frames, seconds, decode);
    const double received = rate(frames, seconds, receive);
    const double loaded = rate(frames, seconds, load);
    std::fflush(stdout);
    dprintf(report, "decode %.0f\nreceive %.0f\nload %.0f\n", decoded, received, loaded);
    // Every frame must have been taken, or the receive figure counts frames never read.
    if (scripted::unread() != 0) {
        dprintf(report, "xbee-bench-receive: %zu bytes left unread\n", scripted::unread());
        return 1;
    }
    return 0;
}
