// Discovery with --write-config (and --pick) against a hostile radio: any
// bytes as its answers, in API mode 1 or 2, failing calls. The address file
// is written for real, in a folder of the fuzzer's own.
//
// The input: a flags byte (bit 0: API mode 2; bit 1: an old address file is
// there; bit 2: a --pick list follows), then, with bit 2, a length byte n and
// n bytes of the list; then the adapter's records as in fuzz_commands.cpp
// (c < 0x80: c bytes answer the next write d ticks after it; 0x80 to 0xFE:
// c - 0x80 bytes arrive at tick d * 32; 0xFF: call d % 13 fails with the
// status of the next byte at the call the byte after that counts).
//
// After each run: the folder holds the address file and its ~ copy at most,
// never a temporary file; the old file is as it was unless the run ended
// with 0 (success reported); after a success the old file is the ~ copy and
// the new one reads back through the console's own reader, record for
// record, as the text of its first lines says.
#include "harness.h"

#include "api_escape.h"
#include "discovery.h"
#include "entry.h"
#include "main.h"
#include "operator.h"
#include "scripted_adapter.h"
#include "xbee_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::string old_content = "0013A20040DEAD01FFFE\n# kept\n";

std::string folder;
std::string config;
// The runs' notes go nowhere; a broken property is told on the real one.
std::FILE* real_stderr;

[[noreturn]] void broken(const char* what) {
    stderr = real_stderr;
    harness_broken(what);
}

void remove_folder() {
    std::filesystem::remove_all(folder);
}

std::string read_whole(const std::string& path) {
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            text.append(chunk, n);
        }
        std::fclose(file);
    }
    return text;
}

bool exists(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

int hex(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The records the file's text holds: lines of 20 upper-case hex digits up to
// the first line that is not one.
std::vector<std::vector<std::uint8_t>> records_of(const std::string& text) {
    std::vector<std::vector<std::uint8_t>> records;
    std::size_t at = 0;
    while (at + 21 <= text.size() && text[at + 20] == '\n') {
        std::vector<std::uint8_t> record;
        for (std::size_t k = 0; k < 20; k += 2) {
            const int high = hex(text[at + k]);
            const int low = hex(text[at + k + 1]);
            if (high < 0 || low < 0) {
                return records;
            }
            record.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        records.push_back(record);
        at += 21;
    }
    return records;
}

void check_read_back(const std::string& text) {
    const std::vector<std::vector<std::uint8_t>> records = records_of(text);
    if (records.empty() || records.size() > 3) {
        broken("a written address file holds no record, or more than three");
    }
    address_file = config.c_str();
    harness_stdin(nullptr, 0);
    if (read_xbee_adresses() != 1) {
        broken("the console's reader refuses the file written");
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (std::memcmp(target_adr[2 + i], records[i].data(), 8) != 0 ||
            std::memcmp(target_network_adr[2 + i], records[i].data() + 8, 2) != 0) {
            broken("the console reads another target than the file's record");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    harness_init();
    // A memory file system where there is one: each run syncs the file.
    char name[64];
    std::snprintf(name, sizeof name, "%s/xbee-fuzz-discovery-XXXXXX",
                  std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp");
    if (mkdtemp(name) == nullptr) {
        harness_broken("no folder for the address file");
    }
    folder = name;
    config = folder + "/xbee_adr.cfg";
    std::atexit(remove_folder);
    real_stderr = stderr;
    if (std::getenv("XBEE_FUZZ_SHOW") == nullptr) {
        stderr = std::fopen("/dev/null", "w");
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::uint8_t flags = data[0];
    std::size_t at = 1;
    std::string pick;
    if ((flags & 4) != 0) {
        const std::size_t n = at < size ? std::min<std::size_t>(data[at], size - at - 1) : 0;
        pick.assign(reinterpret_cast<const char*>(data + at + 1), n);
        at += 1 + n;
        // The command line refuses any other list before a run.
        if (pick.find('\0') != std::string::npos || !valid_pick(pick.c_str())) {
            return 0;
        }
    }
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    const bool had_old = (flags & 2) != 0;
    if (had_old) {
        std::FILE* file = std::fopen(config.c_str(), "wb");
        std::fputs(old_content.c_str(), file);
        std::fclose(file);
    }

    core_state_reset();
    scripted::reset();
    harness_script_adapter(data + std::min(at, size), size - std::min(at, size));
    OperatorOptions options{};
    options.discover = true;
    options.write_config = true;
    options.pick = (flags & 4) != 0 ? pick.c_str() : nullptr;
    if (!operator_start(options, 0, nullptr)) {
        broken("the operator's start failed");
    }
    api_mode = (flags & 1) != 0 ? 2 : 1;
    const int code = discovery_run(config.c_str());

    std::size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "xbee_adr.cfg" && name != "xbee_adr.cfg~") {
            broken("a temporary file is left beside the address file");
        }
        ++names;
    }
    const std::string now = read_whole(config);
    if (code != 0) {
        if (had_old ? now != old_content : exists(config)) {
            broken("a failed run changed the address file");
        }
        if (names != (had_old ? 1u : 0u)) {
            broken("a failed run left a ~ copy");
        }
        return 0;
    }
    if (had_old && read_whole(config + "~") != old_content) {
        broken("the ~ copy is not the old file");
    }
    check_read_back(now);
    return 0;
}
