// The management tables a ZigBee router keeps, read over ZDO: the neighbour
// table (Mgmt_Lqi_req, 0x0031) and the routing table (Mgmt_Rtg_req, 0x0032),
// a page at a time from a start index. Fields in ZDO payloads are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t zdo_mgmt_lqi = 0x0031;
inline constexpr std::uint16_t zdo_mgmt_rtg = 0x0032;
inline constexpr std::uint16_t zdo_answer_bit = 0x8000;
inline constexpr std::uint8_t zdo_endpoint = 0x00;
inline constexpr std::uint16_t zdo_profile = 0x0000;
inline constexpr std::uint8_t zdo_success = 0x00;

inline constexpr std::size_t lqi_entry_size = 22;
inline constexpr std::size_t route_entry_size = 5;

// The request's payload: sequence number and start index.
inline constexpr std::size_t table_request_size = 2;

// One answer: its head and where its entries start.
struct TablePage {
    std::uint8_t sequence, status;
    std::uint8_t total, start, count;
    const std::uint8_t* entries; // count entries, back to back
};

// Reads an answer's payload (n bytes) with entries of entry_size; false
// when it is cut short. A failure status reads true with count 0.
bool read_table_page(const std::uint8_t* data, std::size_t n, std::size_t entry_size,
                     TablePage& page);

struct NeighbourEntry {
    std::uint64_t extended_pan, address64;
    std::uint16_t address16;
    std::uint8_t device_type;  // 0 coordinator, 1 router, 2 end device, 3 unknown
    std::uint8_t receiver_on;  // 0 off when idle, 1 on, 2 unknown
    std::uint8_t relationship; // 0 parent, 1 child, 2 sibling, 3 none, 4 previous child
    std::uint8_t permit_joining, depth, lqi;
};
NeighbourEntry read_neighbour_entry(const std::uint8_t* entry);

struct RouteEntry {
    std::uint16_t destination;
    std::uint8_t status; // bits 0-2; the flags above them
    bool memory_constrained, many_to_one, route_record_required;
    std::uint16_t next_hop;
};
RouteEntry read_route_entry(const std::uint8_t* entry);

// Words for a relationship and a route status; "unknown" past the table.
const char* relationship_text(std::uint8_t relationship);
const char* route_status_text(std::uint8_t status);

// Reading one node's table page by page. A table can change between two
// pages (a neighbour comes or goes): a new total, or an entry met twice in
// one pass, starts the pass again from index 0, at most max_restarts times.
inline constexpr std::uint8_t max_restarts = 3;

struct PagedRead {
    std::uint8_t next;     // the start index to ask for
    std::uint8_t total;    // as the first page of this pass said
    std::uint8_t restarts; // passes begun again
    bool begun;            // a page of this pass has come
};

enum class PageStep {
    ask,      // ask for `next` (again, if the answer was for another index)
    restart,  // drop this pass's entries; ask from 0
    done,     // the whole table is read
    given_up, // it kept changing: keep what was read, say so
};

// Takes an answer's head; `repeated` is whether one of its entries was met
// before in this pass. Its entries belong to the pass unless the step is
// restart or the page was for another index.
PageStep take_page(PagedRead& read, const TablePage& page, bool repeated);
