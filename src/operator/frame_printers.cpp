#include "frame_printers.h"

#include "xbee_api.h"

#include <array>
#include <cstdio>

namespace {

// A printout shows the frame data only, up to its end at L + 3.
long frame_data_end(const std::uint8_t* frame) {
    return static_cast<long>(frame[frame_length_at] + frame_data_past_length);
}

void title(std::uint8_t api_id) {
    std::printf("\nFrame Type 0x%02X - %s\n", api_id, frame_type(api_id)->name);
}

// The field labels of the core's printouts: a line of its own, 12 wide.
struct Label {
    char text[24];
};
Label label(const char* name) {
    Label l{};
    std::snprintf(l.text, sizeof l.text, "\n%-12s: ", name);
    return l;
}

void bytes_field(const char* name, const std::uint8_t* frame, long first, long count) {
    print_field_bytes(label(name).text, frame, frame_data_end(frame), first, count);
}

void options_field(const std::uint8_t* frame, long offset) {
    const long end = frame_data_end(frame);
    print_field_code(label("Rx-Options").text, frame, end, offset,
                     offset < end ? receive_options_text(frame[offset]) : "");
}

// Frame data from first to its end.
void rest_field(const char* name, const std::uint8_t* frame, long first) {
    const long end = frame_data_end(frame);
    bytes_field(name, frame, first, end > first ? end - first : 0);
}

void explicit_rx(const std::uint8_t* frame) {
    namespace at = frame_field::explicit_rx;
    title(api_explicit_rx);
    bytes_field("Source64bit", frame, at::address64, address64_size);
    bytes_field("Source16bit", frame, at::address16, address16_size);
    bytes_field("Source EP", frame, at::source_endpoint, 1);
    bytes_field("Dest. EP", frame, at::destination_endpoint, 1);
    bytes_field("Cluster ID", frame, at::cluster, 2);
    bytes_field("Profile ID", frame, at::profile, 2);
    options_field(frame, at::options);
    rest_field("Rx-Data", frame, at::data);
    std::fputs("\n\n", stdout);
}

void route_record(const std::uint8_t* frame) {
    namespace at = frame_field::route_record;
    title(api_route_record);
    bytes_field("Source64bit", frame, at::address64, address64_size);
    bytes_field("Source16bit", frame, at::address16, address16_size);
    options_field(frame, at::options);
    bytes_field("Addresses", frame, at::hop_count, 1);
    if (static_cast<long>(at::hop_count) < frame_data_end(frame)) {
        for (unsigned hop = 0; hop < frame[at::hop_count]; ++hop) {
            char name[16];
            std::snprintf(name, sizeof name, "Address %u", hop + 1);
            bytes_field(name, frame, static_cast<long>(at::hops + address16_size * hop),
                        address16_size);
        }
    }
    std::fputs("\n\n", stdout);
}

struct Printer {
    std::uint8_t api_id;
    void (*print)(const std::uint8_t* frame);
};
constexpr std::array<Printer, 2> printers = {{
    {api_explicit_rx, explicit_rx},
    {api_route_record, route_record},
}};

} // namespace

bool decode_other_frame(const std::uint8_t* frame) {
    for (const Printer& printer : printers) {
        if (printer.api_id == frame[frame_type_at]) {
            printer.print(frame);
            return true;
        }
    }
    return false;
}
