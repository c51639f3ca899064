// The whole program under fuzz: main() on a fake of the D2XX seam written
// from its contract (program/fake_adapter.h), with fuzzer-chosen standard
// input, address file, start-up outcomes and adapter behaviour, on the
// virtual clock so that a run takes microseconds. Built twice: in poison
// mode every byte of the receive buffer not handed over by the current read
// trips AddressSanitizer when used; in stall mode the queue reports bytes
// that never come, so a wait without a deadline runs into -timeout.
//
// Every run checks: the adapter calls keep the contract; the frames written
// are exactly those a model of the interpreter expects, in order (type,
// destination, frame ID, parameter); the exit code is the model's; the
// adapter is closed at the end; virtual time and standard output stay
// bounded.
//
// The input: a header byte (bit 0 open fails, bit 1 COM port query fails,
// bit 2 no COM port, bits 3-4 address file regular / missing / refused,
// bit 5 device info fails), the adapter type, the stall tick / 64, the
// phantom count; a length byte and the description; a length byte and the
// address file; two length bytes (low first) and standard input; the rest
// is the adapter's script (fake::step_script).
#include "console_model.h"
#include "core_state.h"
#include "fake_adapter.h"
#include "ftdi.h"
#include "main.h"
#include "program_input.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int xbee_console_main(int argc, char* argv[]);

namespace {

#if defined(XBEE_FUZZ_STALL)
constexpr fake::Mode mode = fake::Mode::stall;
#else
constexpr fake::Mode mode = fake::Mode::poison;
#endif

std::vector<std::uint8_t> stdin_copy;
std::vector<std::uint8_t> address_copy;
model::AddressFile address_kind = model::AddressFile::regular;
std::FILE* input = nullptr;
std::FILE* address = nullptr;

std::size_t output_bytes = 0;

ssize_t count_output(void*, const char*, std::size_t size) {
    output_bytes += size;
    return static_cast<ssize_t>(size);
}

std::FILE* memory_stream(std::vector<std::uint8_t>& bytes) {
    // An empty buffer is not accepted by every fmemopen.
    return bytes.empty() ? std::fopen("/dev/null", "r") : fmemopen(bytes.data(), bytes.size(), "r");
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::vector<std::uint8_t> bytes(std::size_t count) {
        const std::size_t n = std::min(count, size - at);
        std::vector<std::uint8_t> out(data + at, data + at + n);
        at += n;
        return out;
    }
};

} // namespace

// The console's own standard error is counted away with its output; the
// verdict goes where libFuzzer writes.
std::FILE* verdicts = stderr;

[[noreturn]] void fake_broken(const char* what) {
    std::fprintf(verdicts, "broken property: %s\n", what);
    std::fflush(verdicts);
    std::abort();
}

std::FILE* program_address_file(const char** why) {
    switch (address_kind) {
    case model::AddressFile::missing:
        *why = "No such file or directory";
        return nullptr;
    case model::AddressFile::refused:
        *why = "a directory";
        return nullptr;
    case model::AddressFile::regular:
        break;
    }
    if (address != nullptr) {
        std::fclose(address);
    }
    address = memory_stream(address_copy);
    // The console closes it; forget it then.
    std::FILE* handed = address;
    address = nullptr;
    return handed;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cookie_io_functions_t counting{};
    counting.write = count_output;
    std::FILE* out = fopencookie(nullptr, "w", counting);
    if (out == nullptr) {
        fake_broken("no counting stream for standard output");
    }
    if (std::getenv("XBEE_FUZZ_SHOW") == nullptr) {
        stdout = out;
        stderr = out;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const std::uint8_t header = in.byte();
    fake::Script script;
    model::Start start;
    start.open_fails = script.open_fails = (header & 1) != 0;
    start.com_port_fails = script.com_port_fails = (header & 2) != 0;
    start.com_port = script.com_port = (header & 4) != 0 ? -1 : 3;
    const unsigned kind = (header >> 3) & 3;
    address_kind = kind == 1   ? model::AddressFile::missing
                   : kind == 2 ? model::AddressFile::refused
                               : model::AddressFile::regular;
    start.address_file = address_kind;
    script.device_info_fails = (header & 0x20) != 0;
    script.type = in.byte();
    script.stall_from = in.byte() * 64u;
    script.phantom = in.byte() % 16 + 1;
    const std::vector<std::uint8_t> description = in.bytes(in.byte());
    script.description.assign(description.begin(), description.end());
    address_copy = in.bytes(in.byte());
    start.address_bytes = address_copy;
    const std::size_t typed = in.byte() | in.byte() << 8;
    stdin_copy = in.bytes(typed);
    script.ops = data + in.at;
    script.ops_size = size - in.at;
    // A word waits at most for a drain (1 s), a poll (600 looks) and a
    // collection (6 s), looking every few ticks: a few thousand calls.
    script.call_limit = 4000 * (size + 2);

    const model::Outcome expected = model::run(start, stdin_copy);

    // The core as at program start.
    fake::reset(mode, script);
    core_state_reset();
    if (input != nullptr) {
        std::fclose(input);
    }
    input = memory_stream(stdin_copy);
    stdin = input;
    optind = 0;
    output_bytes = 0;

    char name[] = "xbee-console";
    char* argv[] = {name, nullptr};
    const int exit_code = xbee_console_main(1, argv);
    std::fflush(stdout);

    if (exit_code != expected.exit_code) {
        fake_broken("the exit code is not the one the input calls for");
    }
    if (fake::is_open()) {
        fake_broken("the console ended with the adapter open");
    }
    if (fake::writes() != expected.frames) {
        fake_broken("the frames written are not the requests the words call for");
    }
    // Each word waits at most for a drain and an answer (6 s, a few more
    // polls), the start-up for nothing: virtual time stays within that.
    if (virtual_clock_now() > 10000u * (stdin_copy.size() + 1)) {
        fake_broken("the waits took longer than their deadlines allow");
    }
    // Every byte typed or received shows as a few characters at most, and a
    // word's request and report as a few hundred.
    const std::size_t bound = 8192 + 512 * (stdin_copy.size() + fake::bytes_delivered());
    if (output_bytes > bound) {
        fake_broken("standard output grew beyond any bound of the input");
    }
    return 0;
}
