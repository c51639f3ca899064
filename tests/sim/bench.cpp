#include "bench.h"

#include <sstream>

Bench::Bench(std::uint32_t start, bool zcl_devices) : now(start) {
    network.set_mesh(0, 1, zcl_devices);
    network.power_up(now);
    std::uint8_t buffer[512];
    const std::size_t n = network.read(buffer, sizeof buffer, now);
    for (std::size_t i = 0; i < n; ++i) {
        if (reader_.push(buffer[i])) {
            boot.push_back(reader_.frame());
        }
    }
    sent_at = now;
}

void Bench::send(const Bytes& frame_data) {
    send_raw(xbee_sim::encode_frame(frame_data, escaped_));
}

void Bench::escape(bool on) {
    escaped_ = on;
    reader_.set_escaped(on);
}

void Bench::send_raw(const Bytes& bytes) {
    network.write(bytes.data(), bytes.size(), now);
    sent_at = now;
}

std::vector<Arrival> Bench::run(std::uint32_t ms) {
    std::vector<Arrival> out;
    std::uint8_t buffer[4096];
    for (std::uint32_t i = 0; i < ms; ++i) {
        ++now;
        const std::size_t n = network.read(buffer, sizeof buffer, now);
        for (std::size_t k = 0; k < n; ++k) {
            if (reader_.push(buffer[k])) {
                out.push_back({now - sent_at, reader_.frame()});
            }
        }
    }
    return out;
}

void Bench::line(std::uint32_t baud, std::uint8_t bits, std::uint8_t stop, std::uint8_t parity) {
    xbee_sim::LineSettings settings;
    settings.baud = baud;
    settings.data_bits = bits;
    settings.stop_bits = stop;
    settings.parity = parity;
    network.set_line(settings, now);
}

testing::AssertionResult arrived_as(const std::vector<Expect>& expected,
                                    const std::vector<Arrival>& actual) {
    std::ostringstream why;
    for (std::size_t i = 0; i < expected.size() || i < actual.size(); ++i) {
        if (i >= actual.size()) {
            why << "frame " << i << " never came: " << hex_text(expected[i].frame) << "\n";
        } else if (i >= expected.size()) {
            why << "unexpected frame at " << actual[i].tick << " ms: " << hex_text(actual[i].frame)
                << "\n";
        } else {
            if (actual[i].frame != expected[i].frame) {
                why << "frame " << i << ":\n  expected " << hex_text(expected[i].frame)
                    << "\n  actual   " << hex_text(actual[i].frame) << "\n";
            }
            if (actual[i].tick < expected[i].from || actual[i].tick > expected[i].to) {
                why << "frame " << i << " came at " << actual[i].tick << " ms, expected "
                    << expected[i].from << ".." << expected[i].to << " ms\n";
            }
        }
    }
    const std::string text = why.str();
    if (text.empty()) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << text;
}
