// The Explicit Addressing frame the deep discovery sends, and the paged
// management tables it reads back, byte by byte and page by page.
#include "explicit_frame.h"
#include "hex.h"
#include "xbee_api.h"
#include "zdo_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ExplicitFrame, LaysOutEveryFieldBigEndianWithItsChecksum) {
    const struct {
        const char* name;
        ExplicitRequest request;
        std::string payload;
        std::string frame; // delimiter to checksum
    } cases[] = {
        {"Mgmt_Lqi_req to the router, page 0",
         {0x01, 0x0013A20040522BAA, 0x7D84, 0x00, 0x00, 0x0031, 0x0000, 0, 0, nullptr, 0},
         "01 00",
         "7E 00 16 11 01 00 13 A2 00 40 52 2B AA 7D 84 00 00 00 31 00 00 00 00 01 00 9E"},
        {"no transmit status, 16-bit unknown, radius and options",
         {0x00, 0x0013A20040A1C0D1, 0xFFFE, 0xE8, 0xE6, 0x8032, 0xC105, 0x1E, 0x40, nullptr, 0},
         "7E",
         "7E 00 15 11 00 00 13 A2 00 40 A1 C0 D1 FF FE E8 E6 80 32 C1 05 1E 40 7E A8"},
        {"no payload",
         {0x7E, 0, 0x0000, 1, 2, 0x0102, 0x0304, 0, 0, nullptr, 0},
         "",
         "7E 00 14 11 7E 00 00 00 00 00 00 00 00 00 00 01 02 01 02 03 04 00 00 63"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes payload = hex_bytes(c.payload);
        ExplicitRequest request = c.request;
        request.data = payload.data();
        request.size = payload.size();
        Bytes out(64, 0xAA);
        out.resize(build_explicit_frame(request, out.data(), out.size()));
        EXPECT_TRUE(same_bytes(hex_bytes(c.frame), out));
        EXPECT_EQ(1, test_checksum(out.data()));
    }
}

TEST(ExplicitFrame, RefusesWhatDoesNotFit) {
    const Bytes payload(236, 0x55); // 20 + 236 bytes: a length over one byte
    ExplicitRequest request = {1, 0, 0, 0, 0, 0x31, 0, 0, 0, payload.data(), payload.size()};
    Bytes out(512);
    EXPECT_EQ(0u, build_explicit_frame(request, out.data(), out.size()));
    request.size = 2;
    EXPECT_EQ(0u, build_explicit_frame(request, out.data(), 25)); // 26 needed
    EXPECT_EQ(26u, build_explicit_frame(request, out.data(), 26));
}

TEST(TablePage, ReadsTheHeadAndEntriesOrSaysItIsCutShort) {
    const Bytes two = hex_bytes("05 00 07 02 02 AA AA AA AA AA BB BB BB BB BB");
    TablePage page{};
    ASSERT_TRUE(read_table_page(two.data(), two.size(), route_entry_size, page));
    EXPECT_EQ(5, page.sequence);
    EXPECT_EQ(7, page.total);
    EXPECT_EQ(2, page.start);
    EXPECT_EQ(2, page.count);
    EXPECT_EQ(two.data() + 5, page.entries);
    EXPECT_FALSE(read_table_page(two.data(), two.size() - 1, route_entry_size, page));
    EXPECT_FALSE(read_table_page(two.data(), 4, route_entry_size, page));
    // A failure carries no head beyond its status.
    const Bytes refused = hex_bytes("06 84");
    ASSERT_TRUE(read_table_page(refused.data(), refused.size(), route_entry_size, page));
    EXPECT_EQ(0x84, page.status);
    EXPECT_EQ(0, page.count);
}

TEST(TableEntries, ReadLittleEndianFieldsAndTheBitsOfTheTypeByte) {
    // A sleeping end device, the reporter's child: type 2, receiver off, child.
    const Bytes lqi =
        hex_bytes("58 4E 7D 0B C3 A9 61 2F E3 F1 62 40 00 A2 13 00 21 3E 12 00 03 9C");
    const NeighbourEntry n = read_neighbour_entry(lqi.data());
    EXPECT_EQ(0x2F61A9C30B7D4E58u, n.extended_pan);
    EXPECT_EQ(0x0013A2004062F1E3u, n.address64);
    EXPECT_EQ(0x3E21, n.address16);
    EXPECT_EQ(2, n.device_type);
    EXPECT_EQ(0, n.receiver_on);
    EXPECT_EQ(1, n.relationship);
    EXPECT_EQ(0, n.permit_joining);
    EXPECT_EQ(3, n.depth);
    EXPECT_EQ(0x9C, n.lqi);
    EXPECT_STREQ("child", relationship_text(n.relationship));
    EXPECT_STREQ("unknown", relationship_text(7));

    const Bytes route = hex_bytes("84 7D 38 00 00"); // many-to-one, route record required
    const RouteEntry r = read_route_entry(route.data());
    EXPECT_EQ(0x7D84, r.destination);
    EXPECT_EQ(0, r.status);
    EXPECT_TRUE(r.many_to_one);
    EXPECT_TRUE(r.route_record_required);
    EXPECT_TRUE(r.memory_constrained);
    EXPECT_EQ(0x0000, r.next_hop);
}

// One answer's head as a node sends it, and whether an entry was met before.
struct Page {
    std::uint8_t total, start, count;
    bool repeated;
};

TEST(PagedRead, ReadsTheWholeTableAndStartsAgainWhenItChanges) {
    const struct {
        const char* name;
        std::vector<Page> pages;
        std::vector<PageStep> steps;
        std::uint8_t restarts;
    } cases[] = {
        {"one page holds it all", {{2, 0, 2, false}}, {PageStep::done}, 0},
        {"empty table", {{0, 0, 0, false}}, {PageStep::done}, 0},
        {"three pages",
         {{5, 0, 2, false}, {5, 2, 2, false}, {5, 4, 1, false}},
         {PageStep::ask, PageStep::ask, PageStep::done},
         0},
        {"a neighbour joins between pages: a new total",
         {{3, 0, 2, false}, {4, 2, 2, false}, {4, 0, 2, false}, {4, 2, 2, false}},
         {PageStep::ask, PageStep::restart, PageStep::ask, PageStep::done},
         1},
        {"a neighbour left and another came: same total, an entry met twice",
         {{4, 0, 2, false}, {4, 2, 2, true}, {4, 0, 2, false}, {4, 2, 2, false}},
         {PageStep::ask, PageStep::restart, PageStep::ask, PageStep::done},
         1},
        {"an answer to an earlier question changes nothing",
         {{4, 0, 2, false}, {4, 0, 2, false}, {4, 2, 2, false}},
         {PageStep::ask, PageStep::ask, PageStep::done},
         0},
        {"an empty page short of the total ends it",
         {{6, 0, 2, false}, {6, 2, 0, false}},
         {PageStep::ask, PageStep::done},
         0},
        {"a table that never holds still is given up",
         {{3, 0, 2, false},
          {4, 2, 2, false},
          {5, 0, 2, false},
          {6, 2, 2, false},
          {7, 0, 2, false},
          {8, 2, 2, false},
          {9, 0, 2, false},
          {10, 2, 2, false}},
         {PageStep::ask, PageStep::restart, PageStep::ask, PageStep::restart, PageStep::ask,
          PageStep::restart, PageStep::ask, PageStep::given_up},
         max_restarts},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PagedRead read{};
        ASSERT_EQ(c.pages.size(), c.steps.size());
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i));
            const Page& p = c.pages[i];
            const TablePage page = {1, zdo_success, p.total, p.start, p.count, nullptr};
            EXPECT_EQ(c.steps[i], take_page(read, page, p.repeated));
            if (c.steps[i] == PageStep::restart) {
                EXPECT_EQ(0, read.next);
            }
        }
        EXPECT_EQ(c.restarts, read.restarts);
    }
}

} // namespace
