// --live --json on the simulated network: words, requests and answers are
// records in the order they happen, valid against the schema, with nothing
// else on standard output; hostile words and payloads stay valid JSON.
#include "../json/json_records.h"
#include "program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string frame_schema = "xbee-console-frame-1.schema.json";

ProgramRun live_json(const std::string& input, const std::vector<std::string>& more = {}) {
    std::vector<std::string> command = {XBEE_SIM_VIRTUAL, "--live", "--json", "-c",
                                        XBEE_SIM_ADDRESS_FILE};
    command.insert(command.end(), more.begin(), more.end());
    TempDir dir;
    return run_program(command, dir.path, input);
}

// direction, kind, and the type or the word of each record from the first
// word typed on: what comes before it is the radio's power-up.
std::vector<std::string> outline(const JsonRecords& r) {
    std::vector<std::string> out;
    for (const std::string& record : r.records) {
        const std::string kind = json_value(record, "kind");
        if (out.empty() && kind != "\"word\"") {
            continue;
        }
        std::string line = json_value(record, "direction") + " " + kind + " ";
        line += kind == "\"word\""
                    ? json_value(record, "word")
                    : json_value(record, "type") + " id " + json_value(record, "frame_id") + " " +
                          json_value(record, "checksum");
        out.push_back(line);
    }
    return out;
}

TEST(LiveJson, WordsRequestsAndAnswersAreRecordsInTheirOrder) {
    const ProgramRun run = live_json("#2\nping\n++ni\n+\n#\n");
    ASSERT_EQ(0, run.exit_code) << run.err;
    const JsonRecords r = read_json(run.out, frame_schema);
    ASSERT_EQ(0, r.exit_code) << r.problem << run.out;
    const std::vector<std::string> want = {
        "\"typed\" \"word\" \"#2\"",
        "\"typed\" \"word\" \"ping\"",
        "\"sent\" \"frame\" 16 id 1 \"ok\"",
        "\"received\" \"frame\" 139 id 1 \"ok\"",
        "\"typed\" \"word\" \"++ni\"",
        "\"sent\" \"frame\" 8 id 2 \"ok\"",
        "\"received\" \"frame\" 136 id 2 \"ok\"",
        "\"typed\" \"word\" \"+\"",
        "\"received\" \"frame\" 144 id  \"ok\"",
        "\"typed\" \"word\" \"#\"",
    };
    EXPECT_EQ(want, outline(r)) << run.out;
    // The fields by name: addresses as hex, numbers as numbers, data as
    // hex and as text.
    const std::string& request = r.records.at(r.records.size() - 8);
    EXPECT_EQ("\"0013A20040522BAA\"", json_value(request, "destination64")) << request;
    EXPECT_EQ("\"7D84\"", json_value(request, "destination16"));
    EXPECT_EQ("0", json_value(request, "radius"));
    EXPECT_EQ("\"7E001210010013A20040522BAA7D84000070696E6723\"", json_value(request, "raw"));
    EXPECT_EQ("true", json_value(request, "written"));
    const std::string& answer = r.records.at(r.records.size() - 4);
    EXPECT_EQ("\"NI\"", json_value(answer, "command")) << answer;
    EXPECT_EQ("0", json_value(answer, "status"));
    EXPECT_EQ("\"SIM-COORDINATOR\"", json_value(answer, "text"));
    const std::string& echo = r.records.at(r.records.size() - 2);
    EXPECT_EQ("\"70696E67\"", json_value(echo, "data")) << echo;
    EXPECT_EQ("\"ping\"", json_value(echo, "text"));
    EXPECT_EQ("1", json_value(echo, "options"));
}

TEST(LiveJson, HostileWordsAndTheirEchoStayValidJson) {
    // Quotes, a backslash, an escape sequence, a control byte, a byte that
    // is not UTF-8 and one that is; sent whole with --lines.
    const std::string hostile = "a \"q\" \\ \xFF\x1B[2J\x01\xC3\xA9";
    const ProgramRun run = live_json("#2\n" + hostile + "\n+\n#\n", {"--lines"});
    ASSERT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find('\x1B'));
    const JsonRecords r = read_json(run.out, frame_schema);
    ASSERT_EQ(0, r.exit_code) << r.problem << run.out;
    std::string hex;
    for (unsigned char c : hostile) {
        static const char digits[] = "0123456789ABCDEF";
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    int words = 0, payloads = 0;
    for (const std::string& record : r.records) {
        if (json_value(record, "word") == "\"a \\\"q\\\" \\\\ \\u00ff\\u001b[2J\\u0001\\u00e9\"") {
            ++words;
        }
        if (json_value(record, "data") == "\"" + hex + "\"") {
            ++payloads;
            // Not printable: no text beside the hex.
            EXPECT_EQ("", json_value(record, "text")) << record;
        }
    }
    EXPECT_EQ(1, words) << run.out;
    EXPECT_EQ(2, payloads) << run.out; // the request and the echo
}

// A full disk under the JSON: said on standard error, exit 1, in each mode.
TEST(LiveJson, AFailedWriteOfTheJsonFailsTheRun) {
    const std::string program = XBEE_SIM_VIRTUAL;
    const std::string address_file = XBEE_SIM_ADDRESS_FILE;
    for (const std::string& options :
         {std::string("--monitor --duration 1"), std::string("--discover"),
          "--live -c '" + address_file + "'"}) {
        SCOPED_TRACE(options);
        TempDir dir;
        const ProgramRun run =
            run_program(std::vector<std::string>{"/bin/sh", "-c",
                                                 "printf '++ni\\n#\\n' | '" + program + "' " +
                                                     options + " --json >/dev/full"},
                        dir.path, "");
        EXPECT_EQ(1, run.exit_code) << run.err;
        EXPECT_NE(std::string::npos,
                  run.err.find("writing the JSON to standard output failed: No space left on "
                               "device; what was written is incomplete\n"))
            << run.err;
    }
}

TEST(LiveJson, NeedsAModeThatShowsFrames) {
    TempDir dir;
    const ProgramRun run =
        run_program(std::vector<std::string>{XBEE_SIM_VIRTUAL, "--json"}, dir.path, "");
    EXPECT_EQ(2, run.exit_code);
    EXPECT_NE(std::string::npos,
              run.err.find("--json needs --monitor, --live, --discover or --settings"))
        << run.err;
    EXPECT_EQ("", run.out);
}

} // namespace
