#include "harness.h"

#include "core_state.h"
#include "ftdi.h"
#include "scripted_adapter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// fmemopen reads from this copy, which must live as long as the stream.
std::vector<std::uint8_t> input_copy;
std::FILE* input = nullptr;

} // namespace

void harness_init() {
    if (std::getenv("XBEE_FUZZ_SHOW") == nullptr &&
        std::freopen("/dev/null", "w", stdout) == nullptr) {
        harness_broken("cannot send standard output to /dev/null");
    }
}

void harness_reset() {
    core_state_reset();
    scripted::reset();
    ftStatus = FT_Open(0, &ftHandle);
}

void harness_stdin(const std::uint8_t* data, std::size_t size) {
    if (input != nullptr) {
        std::fclose(input);
    }
    input_copy.assign(data, data + size);
    // An empty buffer is not accepted by every fmemopen.
    input = size == 0 ? std::fopen("/dev/null", "r") : fmemopen(input_copy.data(), size, "r");
    if (input == nullptr) {
        harness_broken("cannot open the standard input stream");
    }
    stdin = input;
}

namespace {

constexpr std::uint8_t first_arrival = 0x80;
constexpr std::uint8_t failure = 0xFF;
constexpr std::uint32_t arrival_step = 32;

} // namespace

void harness_script_adapter(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    while (size - i >= 2) {
        const std::uint8_t c = data[i];
        const std::uint8_t d = data[i + 1];
        i += 2;
        if (c == failure) {
            if (size - i < 2) {
                return;
            }
            scripted::fail(static_cast<scripted::Call>(d % scripted::call_kinds), data[i],
                           data[i + 1]);
            i += 2;
            continue;
        }
        const std::size_t count = c < first_arrival ? c : c - first_arrival;
        const std::size_t end = std::min(size, i + count);
        const std::vector<std::uint8_t> bytes(data + i, data + end);
        if (c < first_arrival) {
            scripted::reply(bytes, d);
        } else {
            scripted::arrive(d * arrival_step, bytes);
        }
        i = end;
    }
}

void harness_broken(const char* what) {
    std::fprintf(stderr, "broken property: %s\n", what);
    std::abort();
}

namespace {

constexpr std::string_view path_flags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};

std::string absolute(const std::string& cwd, std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return std::string(path);
    }
    return cwd + "/" + std::string(path);
}

std::vector<std::string> rewritten;
std::vector<char*> rewritten_argv;

} // namespace

void harness_absolute_paths(int* argc, char*** argv) {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        harness_broken("no working folder");
    }
    const std::string cwd = buffer;
    bool has_prefix = false;
    rewritten.assign(1, (*argv)[0]);
    for (int i = 1; i < *argc; ++i) {
        const std::string_view arg = (*argv)[i];
        std::string out(arg);
        if (!arg.empty() && arg.front() != '-') {
            out = absolute(cwd, arg);
        }
        for (std::string_view flag : path_flags) {
            if (arg.substr(0, flag.size()) == flag) {
                out = std::string(flag) + absolute(cwd, arg.substr(flag.size()));
                has_prefix = has_prefix || flag == path_flags[0];
            }
        }
        rewritten.push_back(out);
    }
    if (!has_prefix) {
        rewritten.push_back(std::string(path_flags[0]) + cwd + "/");
    }
    rewritten_argv.clear();
    for (std::string& arg : rewritten) {
        rewritten_argv.push_back(arg.data());
    }
    rewritten_argv.push_back(nullptr);
    *argc = static_cast<int>(rewritten.size());
    *argv = rewritten_argv.data();
}
