#include "zdo_tables.h"

#include "code_text.h"

#include <array>

namespace {

std::uint64_t get_le(const std::uint8_t* in, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) {
        value = value << 8 | in[i];
    }
    return value;
}

constexpr std::array<CodeText, 5> relationships = {{
    {0, "parent"},
    {1, "child"},
    {2, "sibling"},
    {3, "none"},
    {4, "previous child"},
}};

constexpr std::array<CodeText, 5> route_states = {{
    {0, "active"},
    {1, "discovering"},
    {2, "discovery failed"},
    {3, "inactive"},
    {4, "validating"},
}};

} // namespace

bool read_table_page(const std::uint8_t* data, std::size_t n, std::size_t entry_size,
                     TablePage& page) {
    if (n < 2) {
        return false;
    }
    page = TablePage{data[0], data[1], 0, 0, 0, nullptr};
    if (page.status != zdo_success) {
        return true;
    }
    if (n < 5) {
        return false;
    }
    page.total = data[2];
    page.start = data[3];
    page.count = data[4];
    page.entries = data + 5;
    return n >= 5 + std::size_t{page.count} * entry_size;
}

NeighbourEntry read_neighbour_entry(const std::uint8_t* e) {
    NeighbourEntry entry{};
    entry.extended_pan = get_le(e, 8);
    entry.address64 = get_le(e + 8, 8);
    entry.address16 = static_cast<std::uint16_t>(get_le(e + 16, 2));
    entry.device_type = e[18] & 0x03;
    entry.receiver_on = (e[18] >> 2) & 0x03;
    entry.relationship = (e[18] >> 4) & 0x07;
    entry.permit_joining = e[19] & 0x03;
    entry.depth = e[20];
    entry.lqi = e[21];
    return entry;
}

RouteEntry read_route_entry(const std::uint8_t* e) {
    RouteEntry entry{};
    entry.destination = static_cast<std::uint16_t>(get_le(e, 2));
    entry.status = e[2] & 0x07;
    entry.memory_constrained = (e[2] & 0x08) != 0;
    entry.many_to_one = (e[2] & 0x10) != 0;
    entry.route_record_required = (e[2] & 0x20) != 0;
    entry.next_hop = static_cast<std::uint16_t>(get_le(e + 3, 2));
    return entry;
}

const char* relationship_text(std::uint8_t relationship) {
    return text_of(relationships, relationship, "unknown");
}

const char* route_status_text(std::uint8_t status) {
    return text_of(route_states, status, "unknown");
}

PageStep take_page(PagedRead& read, const TablePage& page, bool repeated) {
    if (page.start != read.next) {
        return PageStep::ask; // an answer to an earlier question
    }
    if ((read.begun && page.total != read.total) || repeated) {
        if (read.restarts == max_restarts) {
            return PageStep::given_up;
        }
        ++read.restarts;
        read = PagedRead{0, 0, read.restarts, false};
        return PageStep::restart;
    }
    read.begun = true;
    read.total = page.total;
    read.next = static_cast<std::uint8_t>(read.next + page.count);
    // An empty page short of the total would be asked for again and again.
    if (read.next >= read.total || page.count == 0) {
        return PageStep::done;
    }
    return PageStep::ask;
}
