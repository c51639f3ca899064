// Costs of the terminal's hot paths, and what a wait for an answer costs the
// processor. Run: build/default/bench/core_bench
#include "ftdi.h"
#include "scripted_adapter.h"
#include "xbee_api.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// Remote SL answer: a 0x97 of 23 bytes.
const std::vector<std::uint8_t> remote_answer = {0x7E, 0x00, 0x13, 0x97, 0x55, 0x00, 0x13, 0xA2,
                                                 0x00, 0x40, 0x52, 0x2B, 0xAA, 0x7D, 0x84, 0x53,
                                                 0x4C, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0xF0};

// The decoders print; while a benchmark runs their text goes nowhere, and the
// report afterwards goes to the real standard output.
struct QuietStdout {
    QuietStdout() : saved(dup(STDOUT_FILENO)) {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;
    int saved;
};

void BM_test_checksum_255(benchmark::State& state) {
    std::uint8_t frame[259] = {0x7E, 0x00, 0xFF};
    for (auto _ : state) {
        benchmark::DoNotOptimize(test_checksum(frame));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_test_checksum_255);

void BM_frame97(benchmark::State& state) {
    QuietStdout quiet;
    std::memcpy(rs232_in, remote_answer.data(), remote_answer.size());
    frame_bytes_held = remote_answer.size();
    for (auto _ : state) {
        frame97(rs232_in);
    }
}
BENCHMARK(BM_frame97);

// A whole answer: poll, collect, report and decode, with the frame waiting.
void BM_rs232_read_one_frame(benchmark::State& state) {
    QuietStdout quiet;
    ftHandle = scripted::reset_opened();
    for (auto _ : state) {
        state.PauseTiming();
        scripted::arrive(0, remote_answer);
        state.ResumeTiming();
        rs232_read(1);
    }
}
BENCHMARK(BM_rs232_read_one_frame);

// The wait between polls: wall time as asked, processor time near zero.
void BM_delay_ms(benchmark::State& state) {
    const auto ticks = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(delay_ms(ticks));
    }
}
BENCHMARK(BM_delay_ms)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
