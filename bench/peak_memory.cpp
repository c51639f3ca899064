// Loaded into a measured program (LD_PRELOAD) by xbee-bench-drive: as the
// program ends, its own peak resident memory (VmHWM) goes to the file named
// by XBEE_BENCH_PEAK_FILE. The peak a parent reads through wait4 would count
// the pages the child shared with it before its exec.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

__attribute__((destructor)) void report_peak() {
    const char* path = std::getenv("XBEE_BENCH_PEAK_FILE");
    if (path == nullptr) {
        return;
    }
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) {
        return;
    }
    char line[256];
    long peak_kb = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            peak_kb = std::strtol(line + 6, nullptr, 10);
        }
    }
    std::fclose(status);
    if (std::FILE* out = std::fopen(path, "w"); out != nullptr) {
        std::fprintf(out, "%ld\n", peak_kb);
        std::fclose(out);
    }
}

} // namespace
