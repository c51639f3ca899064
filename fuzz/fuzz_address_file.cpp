// The address file reader on arbitrary bytes, against a model of the file's
// rules: which targets take which bytes, and whether the start-up goes on.
#include "harness.h"

#include "main.h"
#include "xbee_api.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

char private_folder[32];

void remove_private_folder() {
    std::remove("xbee_adr.cfg");
    rmdir(private_folder);
}

struct Model {
    std::uint8_t adr[target_count][8];
    std::uint8_t network_adr[target_count][2];
    int result;
};

int digit_value(std::uint8_t c) {
    const char* digits = "0123456789ABCDEFabcdef";
    const char* at = c == 0 ? nullptr : std::strchr(digits, c);
    if (at == nullptr) {
        return -1;
    }
    const int index = static_cast<int>(at - digits);
    return index < 16 ? index : index - 6;
}

// The file holds at most three records of 20 digits for targets #2 to #4;
// codes up to 29 are skipped, anything else that is not a digit ends the run.
Model expected(const std::uint8_t* data, std::size_t size) {
    Model m{};
    std::memcpy(m.adr, target_adr, sizeof m.adr);
    std::memcpy(m.network_adr, target_network_adr, sizeof m.network_adr);
    m.result = 1;
    unsigned digits = 0;
    int high = 0;
    for (std::size_t i = 0; i < size && digits < 60; ++i) {
        if (data[i] <= 29) {
            continue;
        }
        const int value = digit_value(data[i]);
        if (value < 0) {
            m.result = 0;
            return m;
        }
        if (digits++ % 2 == 0) {
            high = value;
            continue;
        }
        const unsigned byte = digits / 2 - 1;
        const unsigned target = 2 + byte / 10;
        const unsigned position = byte % 10;
        std::uint8_t* place =
            position < 8 ? &m.adr[target][position] : &m.network_adr[target][position - 8];
        *place = static_cast<std::uint8_t>(high * 16 + value);
    }
    return m;
}

} // namespace

// The reader opens xbee_adr.cfg in the working folder, so each fuzzer process
// works in a private one; the paths it was given are made absolute first, and
// crash files go where it was started unless told otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    harness_init();
    harness_absolute_paths(argc, argv);
    // In memory where there is such a file system: the file is written per input.
    std::strcpy(private_folder, "/dev/shm/xbee-fuzz-XXXXXX");
    if (mkdtemp(private_folder) == nullptr) {
        std::strcpy(private_folder, "/tmp/xbee-fuzz-XXXXXX");
        if (mkdtemp(private_folder) == nullptr) {
            harness_broken("no private working folder");
        }
    }
    if (chdir(private_folder) != 0) {
        harness_broken("no private working folder");
    }
    std::atexit(remove_private_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness_reset();
    std::FILE* file = std::fopen("xbee_adr.cfg", "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        harness_broken("cannot write xbee_adr.cfg");
    }
    harness_stdin(nullptr, 0);
    const Model model = expected(data, size);
    const int result = read_xbee_adresses();
    if (result != model.result) {
        harness_broken("result differs from the file's rules");
    }
    if (!core_builtin_targets_intact()) {
        harness_broken("the file changed target #0 or #1");
    }
    if (std::memcmp(target_adr, model.adr, sizeof model.adr) != 0 ||
        std::memcmp(target_network_adr, model.network_adr, sizeof model.network_adr) != 0) {
        harness_broken("targets differ from the file's rules");
    }
    return 0;
}
