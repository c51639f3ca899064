#include "tally.h"

#include "codec.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace sim_pty {

namespace {
xbee_sim::FrameReader reader;
std::array<std::uint64_t, 256> sent{};
// Wire bytes of those frames (delimiter, length and checksum included).
std::array<std::uint64_t, 256> sent_bytes{};
constexpr std::uint64_t envelope = 4;
std::uint64_t client_bytes;
} // namespace

void tally(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (reader.push(bytes[i]) && !reader.frame().empty()) {
            ++sent[reader.frame()[0]];
            sent_bytes[reader.frame()[0]] += reader.frame().size() + envelope;
        }
    }
}

void tally_from_client(std::size_t count) {
    client_bytes += count;
}

void tally_restart() {
    reader.reset();
}

void tally_save() {
    const char* path = std::getenv("XBEE_SIM_TALLY");
    if (path == nullptr || *path == '\0') {
        return;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        std::perror("xbee-sim-pty: XBEE_SIM_TALLY");
        return;
    }
    for (std::size_t type = 0; type < sent.size(); ++type) {
        if (sent[type] != 0) {
            std::fprintf(file, "sent 0x%02zX %llu\nbytes 0x%02zX %llu\n", type,
                         static_cast<unsigned long long>(sent[type]), type,
                         static_cast<unsigned long long>(sent_bytes[type]));
        }
    }
    std::fprintf(file, "client_bytes %llu\n", static_cast<unsigned long long>(client_bytes));
    // Its own processor time, user and system, since it started.
    rusage used{};
    if (getrusage(RUSAGE_SELF, &used) == 0) {
        const auto us = [](const timeval& t) {
            return static_cast<unsigned long long>(t.tv_sec) * 1000000ull +
                   static_cast<unsigned long long>(t.tv_usec);
        };
        std::fprintf(file, "cpu_us %llu\n", us(used.ru_utime) + us(used.ru_stime));
        std::fprintf(file, "peak_rss_kib %ld\n", used.ru_maxrss); // KiB on Linux
    }
    std::fclose(file);
}

} // namespace sim_pty
