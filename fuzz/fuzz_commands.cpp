// The command stream: arbitrary standard input into get_data, called until it
// returns 0, while the scripted adapter answers with arbitrary bytes.
//
// The input: two bytes, the length n of the standard input (low byte first);
// n bytes of standard input; then records for the adapter, each led by one
// byte c and a parameter byte d:
//   c < 0x80     the next c bytes answer the next write, d ticks after it
//   0x80 to 0xFE the next c - 0x80 bytes arrive unasked at tick d * 32
//   0xFF         the call d % 10 (in the order of scripted::Call) fails with
//                the status of the next byte at the nth call given by the byte
//                after that
//
// Every frame written must be a whole request of one of the three kinds, no
// longer than the largest a word of 31 characters makes, with a good checksum
// and the next frame ID.
#include "harness.h"

#include "main.h"
#include "scripted_adapter.h"
#include "xbee_api.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

constexpr std::size_t largest_request = 49;
constexpr std::uint8_t request_types[] = {0x08, 0x10, 0x17};

bool well_formed(const std::vector<std::uint8_t>& frame, std::uint8_t id) {
    if (frame.size() < 5 || frame.size() > largest_request || frame[0] != 0x7E || frame[1] != 0 ||
        frame[2] + 4u != frame.size() || frame[4] != id ||
        std::find(std::begin(request_types), std::end(request_types), frame[3]) ==
            std::end(request_types)) {
        return false;
    }
    std::uint8_t sum = 0;
    for (std::size_t at = 3; at < frame.size(); ++at) {
        sum = static_cast<std::uint8_t>(sum + frame[at]);
    }
    return sum == 0xFF;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::size_t declared = data[0] | data[1] << 8;
    const std::size_t typed = std::min(declared, size - 2);
    harness_reset();
    harness_stdin(data + 2, typed);
    harness_script_adapter(data + 2 + typed, size - 2 - typed);

    // Every call that does not return 0 uses up at least one word, and a word
    // at least one character.
    std::size_t calls = 0;
    while (get_data() != 0) {
        if (++calls > typed + 1) {
            harness_broken("get_data went on past the end of its input");
        }
        if (rm_device < 0 || rm_device >= target_count) {
            harness_broken("the current target left the table");
        }
    }
    if (!core_builtin_targets_intact()) {
        harness_broken("a word changed target #0 or #1");
    }
    std::uint8_t id = 0;
    for (const std::vector<std::uint8_t>& frame : scripted::writes()) {
        id = id == 255 ? 1 : static_cast<std::uint8_t>(id + 1);
        if (!well_formed(frame, id)) {
            harness_broken("a frame written is no whole request with the next frame ID");
        }
    }
    return 0;
}
