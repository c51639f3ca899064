#include "frame_printers.h"

#include "xbee_api.h"

#include <array>
#include <cstdio>

namespace {

// A printout shows the frame data only, offsets 3 to L + 2.
long frame_data_end(const std::uint8_t* frame) {
    return static_cast<long>(frame[2]) + 3;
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
    std::puts("\nFrame Type 0x91 - ZigBee Explicit Rx Indicator");
    bytes_field("Source64bit", frame, 4, 8);
    bytes_field("Source16bit", frame, 12, 2);
    bytes_field("Source EP", frame, 14, 1);
    bytes_field("Dest. EP", frame, 15, 1);
    bytes_field("Cluster ID", frame, 16, 2);
    bytes_field("Profile ID", frame, 18, 2);
    options_field(frame, 20);
    rest_field("Rx-Data", frame, 21);
    std::fputs("\n\n", stdout);
}

void route_record(const std::uint8_t* frame) {
    std::puts("\nFrame Type 0xA1 - Route Record Indicator");
    bytes_field("Source64bit", frame, 4, 8);
    bytes_field("Source16bit", frame, 12, 2);
    options_field(frame, 14);
    bytes_field("Addresses", frame, 15, 1);
    if (15 < frame_data_end(frame)) {
        for (unsigned hop = 0; hop < frame[15]; ++hop) {
            char name[16];
            std::snprintf(name, sizeof name, "Address %u", hop + 1);
            bytes_field(name, frame, 16 + 2 * hop, 2);
        }
    }
    std::fputs("\n\n", stdout);
}

struct Printer {
    std::uint8_t api_id;
    void (*print)(const std::uint8_t* frame);
};
constexpr std::array<Printer, 2> printers = {{
    {0x91, explicit_rx},
    {0xA1, route_record},
}};

} // namespace

bool decode_other_frame(const std::uint8_t* frame) {
    for (const Printer& printer : printers) {
        if (printer.api_id == frame[3]) {
            printer.print(frame);
            return true;
        }
    }
    return false;
}
