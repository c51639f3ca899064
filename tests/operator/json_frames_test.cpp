// The records of --json for what the receive loop shows, on the scripted
// adapter: every piece is a record, a frame that cannot be checked too, and
// each frame type's fields come out by name, read back by Python's parser.
#include "../json/json_records.h"
#include "api_escape.h"
#include "capture.h"
#include "frame_table.h"
#include "ftdi.h"
#include "hex.h"
#include "json_frames.h"
#include "scripted_adapter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

// Feeds hex-written frames to the receive loop through a scripted adapter and checks the JSON line
// written for each piece. A test builds its bytes with frame_of or by hand, and records_of runs
// the loop once over them, returning the parsed records and, on request, the screen text of that
// same run. The tests share process-wide state, namely ftHandle, api_mode, piece_shown and
// frame_sent, so whatever one of them changes has to be put back before the next runs. Expected
// values are JSON text, so strings carry their quotes, and a bare empty string stands for a field
// that is not in the record.
const std::string schema = "xbee-console-frame-1.schema.json";

// The records written while the receive loop reads these bytes, checked;
// what it showed on the screen meanwhile into screen, when given.
JsonRecords records_of(const Bytes& bytes, std::string* screen = nullptr) {
    // The adapter is reset for every call, so bytes left over from an earlier case cannot run into
    // this one. The bytes have to be queued and the JSON output started before rs232_read, which
    // is what consumes the one and fills the other.
    ftHandle = scripted::reset_opened();
    scripted::arrive(0, bytes);
    std::FILE* out = std::tmpfile();
    json_frames_start(out);
    const std::string shown = captured([] { rs232_read(0); });
    if (screen != nullptr) {
        *screen = shown;
    }
    // Both pointers are globals that outlive this call, so they are cleared while out is still
    // open; nothing later can then reach the closed file through them.
    piece_shown = nullptr;
    frame_sent = nullptr;
    // The stream was written until now, and C requires a repositioning between writing and reading
    // the same stream.
    std::rewind(out);
    std::string text;
    // c is an int so that a byte FF in the output stays distinct from EOF.
    for (int c; (c = std::fgetc(out)) != EOF;) {
        text.push_back(static_cast<char>(c));
    }
    std::fclose(out);
    JsonRecords r = read_json(text, schema);
    // The raw JSON is added to the problem text so that a failed assertion shows it. problem is
    // therefore not empty after a good run either; only exit_code tells success.
    r.problem += text;
    return r;
}

// Takes the frame data alone; framed adds the start byte, the length and the checksum. "8A 06"
// becomes 7E 00 02 8A 06 6F, the last byte being FF - (8A + 06).
Bytes frame_of(const std::string& frame_data) {
    return framed(hex_bytes(frame_data));
}

TEST(JsonFrames, NoiseABadChecksumAndACutFrameAreRecordsToo) {
    // These two bytes come before any 7E, so they belong to no frame and are expected as one noise
    // record.
    Bytes bytes = hex_bytes("01 02");
    const Bytes good = frame_of("8A 06");
    Bytes bad = frame_of("8A 00");
    // Only the checksum is spoiled: the right one for 8A 00 is 75, and 75 ^ 55 gives the 20 seen
    // in the expected raw bytes.
    bad.back() ^= 0x55;
    bytes.insert(bytes.end(), good.begin(), good.end());
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    // The length promises 16 bytes of frame data but three arrive. It has to be the last piece,
    // since bytes after it would be taken as the rest of the frame.
    const Bytes cut = hex_bytes("7E 00 10 90 00 13");
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    const JsonRecords r = records_of(bytes);
    ASSERT_EQ(0, r.exit_code) << r.problem;
    // An ASSERT, because the loop below indexes four records.
    ASSERT_EQ(4u, r.records.size()) << r.problem;
    const struct {
        const char *kind, *checksum, *raw;
    } want[] = {
        {"noise", "not checked", "0102"},
        {"frame", "ok", "7E00028A066F"},
        {"frame", "error", "7E00028A0020"},
        {"cut", "not checked", "7E0010900013"},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& record = r.records[i];
        EXPECT_EQ("\"" + std::string(want[i].kind) + "\"", json_value(record, "kind")) << record;
        EXPECT_EQ("\"" + std::string(want[i].checksum) + "\"", json_value(record, "checksum"))
            << record;
        EXPECT_EQ("\"" + std::string(want[i].raw) + "\"", json_value(record, "raw")) << record;
        EXPECT_EQ("\"received\"", json_value(record, "direction"));
    }
    EXPECT_EQ("6", json_value(r.records[1], "status"));
    EXPECT_EQ("", json_value(r.records[3], "type")); // not known before it is whole
}

// In API mode 2 the raw bytes are the escaped ones of the line, the fields
// and the verdict those of the frame.
TEST(JsonFrames, ModeTwoRecordsTheLinesBytesAndTheFramesFields) {
    // The mode is global and goes back to 1 before the first ASSERT, which would leave the test at
    // once and pass mode 2 on to those after it.
    api_mode = 2;
    // 7D 31 is the escaped form of 11 (31 ^ 20), hence status 17. Length and checksum count the
    // unescaped bytes: two of them, and FF - (8A + 11) = 64.
    const JsonRecords r = records_of(hex_bytes("7E 00 02 8A 7D 31 64"));
    api_mode = 1;
    ASSERT_EQ(0, r.exit_code) << r.problem;
    ASSERT_EQ(1u, r.records.size()) << r.problem;
    EXPECT_EQ("\"7E00028A7D3164\"", json_value(r.records[0], "raw"));
    EXPECT_EQ("17", json_value(r.records[0], "status"));
    EXPECT_EQ("\"ok\"", json_value(r.records[0], "checksum"));
}

// One received frame and the fields to look up in its record. An empty value demands that the key
// be absent.
struct FieldCase {
    const char* name;
    const char* frame_data;
    std::vector<std::pair<const char*, const char*>> fields; // key, JSON value
};

const std::vector<FieldCase> field_cases = {
    {"node identification with a hostile NI",
     "95 00 13 A2 00 40 52 2B AA 7D 84 02  7D 84 00 13 A2 00 40 52 2B AA "
     "22 5C FF 0A 00  FF FE 01 01 C1 05 10 1E",
     {{"source64", "\"0013A20040522BAA\""},
      {"options", "2"},
      {"remote16", "\"7D84\""},
      {"ni", "\"\\\"\\\\\\u00ff\\n\""},
      {"parent16", "\"FFFE\""},
      {"role", "\"router\""},
      {"profile", "49413"},
      {"manufacturer", "4126"}}},
    {"route record",
     "A1 00 13 A2 00 40 52 2B AA 7D 84 00 02 12 34 56 78",
     {{"hop_count", "2"}, {"hops", "[\"1234\", \"5678\"]"}}},
    {"explicit receive",
     "91 00 13 A2 00 40 52 2B AA 7D 84 E8 0A 00 11 C1 05 01 41",
     {{"source_endpoint", "232"},
      {"destination_endpoint", "10"},
      {"cluster", "17"},
      {"profile", "49413"},
      {"data", "\"41\""},
      {"text", "\"A\""}}},
    {"remote answer with binary data",
     "97 07 00 13 A2 00 40 52 2B AA 7D 84 53 4C 00 40 52 2B AA",
     {{"frame_id", "7"}, {"command", "\"SL\""}, {"data", "\"40522BAA\""}, {"text", ""}}},
    {"IO sample cut short after its address",
     "92 00 13 A2 00 40 52 2B AA 7D 84",
     {{"source16", "\"7D84\""}, {"options", ""}, {"data", ""}}},
    {"frame type without a layout", "A0 01 02", {{"name", "\"unknown\""}, {"fields", ""}}},
};

TEST(JsonFrames, EachTypesFieldsComeOutByName) {
    for (const FieldCase& c : field_cases) {
        SCOPED_TRACE(c.name);
        const JsonRecords r = records_of(frame_of(c.frame_data));
        ASSERT_EQ(0, r.exit_code) << r.problem;
        ASSERT_EQ(1u, r.records.size()) << r.problem;
        // Also holds for the IO sample that is cut short: its frame is whole and only the contents
        // lack bytes, so the missing fields are left out without a checksum error.
        EXPECT_EQ("\"ok\"", json_value(r.records[0], "checksum"));
        for (const auto& [key, value] : c.fields) {
            EXPECT_EQ(value, json_value(r.records[0], key)) << key << "\n" << r.records[0];
        }
    }
}

// Each code the screen names comes with the same words in its record, and a
// code the screen has no words for comes without them.
TEST(JsonFrames, StatusCodesComeWithTheScreensWords) {
    struct Case {
        const char* frame_data;
        const char* label; // the screen's line
        const char* key;   // the record's field
        const char* words; // "" for none
    };
    // The words depend on the frame type as well as the code: 04 reads differently in an 88 and a
    // 97 frame. The 8B frame with 25 and 02 appears twice to check both of its statuses. A
    // delivery status of 99 does have words, "unknown", whereas 8A 55 has none.
    const Case cases[] = {
        {"88 01 4E 49 03", "status      : ", "status_text", "Invalid Parameter"},
        {"88 01 4E 49 04", "status      : ", "status_text", "Tx Failure"},
        {"97 02 00 13 A2 00 40 52 2B AA 7D 84 4E 49 04", "status      : ", "status_text",
         "Remote Command Transmission Failed"},
        {"8A 06", "status      : ", "status_text", "Coordinator started"},
        {"8A 55", "status      : ", "status_text", ""},
        {"8B 03 7D 84 02 25 02", "Delivery  Status : ", "delivery_status_text", "Route not Found"},
        {"8B 03 7D 84 02 25 02", "Discovery Status : ", "discovery_status_text", "Route Discovery"},
        {"8B 03 7D 84 00 99 00", "Delivery  Status : ", "delivery_status_text", "unknown"},
        {"95 00 13 A2 00 40 52 2B AA 7D 84 02  7D 84 00 13 A2 00 40 52 2B AA "
         "41 00  FF FE 01 02 C1 05 10 1E",
         "Source Evt  : ", "source_event_text", "Joining Event"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.frame_data) + " " + c.key);
        std::string screen;
        const JsonRecords r = records_of(frame_of(c.frame_data), &screen);
        ASSERT_EQ(0, r.exit_code) << r.problem;
        ASSERT_EQ(1u, r.records.size()) << r.problem;
        std::smatch m;
        // The label goes into the pattern as it is, so it must hold no regex metacharacters. The
        // group takes the rest of the line and may be empty, as for 8A 55, where the code and dash
        // are still shown.
        ASSERT_TRUE(
            std::regex_search(screen, m, std::regex(std::string(c.label) + "[0-9A-F]+ - ([^\n]*)")))
            << screen;
        EXPECT_EQ(c.words, m[1].str()) << screen;
        // The record is compared with the words caught from the screen, which the line above has
        // tied to the table. Without words the expected value is empty, meaning no such field,
        // rather than a quoted empty string.
        const std::string words = *c.words != '\0' ? "\"" + m[1].str() + "\"" : "";
        EXPECT_EQ(words, json_value(r.records[0], c.key)) << r.records[0];
    }
}

} // namespace
