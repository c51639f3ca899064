// --settings, --save-profile and --apply-profile end to end on the simulated
// network: the table against the simulator's own command table, a profile
// carried from one node to another, refusals, silent nodes and planted links.
#include "../json/json_records.h"
#include "at_commands.h"
#include "program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds the command with the shared address file in front of the test's own arguments and runs it
// with empty input. Target numbers in these tests therefore count entries of that file: 2 is the
// router, 3 the sleeping end device and 4 a node that stays silent. Bare file names such as
// p.profile resolve in the test's own folder.
ProgramRun console(const std::vector<std::string>& arguments, const TempDir& dir) {
    std::vector<std::string> command = {XBEE_SIM_VIRTUAL, "--config", XBEE_SIM_ADDRESS_FILE};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, dir.path, "");
}

// One parsed table row: value has its padding removed, differs is true for a '*' in the mark
// column, and meaning is whatever follows, possibly empty.
struct Row {
    std::string value;
    bool differs = false;
    std::string meaning;
};

// The rows of a settings table by command: the value column and what follows.
std::map<std::string, Row> rows_of(const std::string& out) {
    std::map<std::string, Row> rows;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // "AT  name  value  * meaning", in columns of 3, 30 and 18.
        if (line.size() < 56 || line[3] != ' ' || line.rfind("AT ", 0) == 0) {
            // Drops headings and node titles. The length test also guards the fixed positions read
            // below, the highest of which is 56.
            continue;
        }
        Row row;
        // Position 35 is the sum of the columns before it: 3 for the command and a blank, then 30
        // for the name and a blank. In the same way the mark stands at 35 + 18 + 1 = 54.
        row.value = line.substr(35, 18);
        // For a blank value find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
        // string is erased instead of throwing.
        row.value.erase(row.value.find_last_not_of(' ') + 1);
        row.differs = line[54] == '*';
        // A row of exactly 56 characters gives an empty meaning, because substr accepts a start
        // equal to the length.
        row.meaning = line.substr(56);
        // The key is the command alone, so in output with several nodes a later node's row
        // replaces an earlier one's. Callers cut the text down to one node first.
        rows[line.substr(0, 2)] = row;
    }
    return rows;
}

// Absent exactly where the simulated radio of that role lacks the command.
TEST(Settings, TableHoldsWhatTheSimulatorServesAndAbsentWhatItLacks) {
    struct Case {
        const char* target; // null: the local radio
        const char* node;
        xbee_sim::Role role;
    };
    for (const Case& c : {Case{nullptr, "local radio", xbee_sim::Role::coordinator},
                          Case{"2", "node 0013A20040522BAA", xbee_sim::Role::router},
                          Case{"3", "node 0013A2004062F1E3", xbee_sim::Role::end_device}}) {
        TempDir dir;
        std::vector<std::string> arguments = {"--settings"};
        if (c.target != nullptr) {
            arguments.insert(arguments.end(), {"--target", c.target});
        }
        const ProgramRun run = console(arguments, dir);
        ASSERT_EQ(0, run.exit_code) << run.err;
        // Position 0 is demanded, so nothing may be printed ahead of the node's title.
        ASSERT_EQ(0u, run.out.find(std::string(c.node) + "\n")) << run.out;
        const auto rows = rows_of(run.out);
        // A floor on the number of rows: if the column layout changed and rows_of skipped every
        // line, the loop below would otherwise pass without checking anything.
        ASSERT_GT(rows.size(), 60u) << run.out;
        for (const auto& [command, row] : rows) {
            const xbee_sim::AtCommand* served = xbee_sim::find_at_command(command);
            // Two cases count as lacking: a command the simulator's table does not hold at all,
            // and one it holds but not for this role. The null test must come first, since the
            // lookup's result is dereferenced.
            const bool has = served != nullptr && xbee_sim::at_command_on(*served, c.role);
            // Comparing the two conditions checks both directions: a served command shown as
            // absent fails, and so does a value shown for a command this role lacks.
            EXPECT_EQ(!has, row.value == "absent") << c.node << " " << command << ": " << row.value;
        }
    }
}

TEST(Settings, ValuesReadInWordsAndMarkedWhereNotTheFactorys) {
    TempDir dir;
    const ProgramRun run = console({"--settings"}, dir);
    ASSERT_EQ(0, run.exit_code) << run.err;
    const auto rows = rows_of(run.out);
    // at() throws for a missing command, so a row that vanished from the table fails the test
    // instead of comparing against an empty one.
    EXPECT_EQ("9600", rows.at("BD").meaning);
    EXPECT_EQ("API", rows.at("AP").meaning);
    EXPECT_TRUE(rows.at("AP").differs); // the guide's factory AP is 0
    EXPECT_FALSE(rows.at("BD").differs);
    EXPECT_EQ("6.0 s", rows.at("NT").meaning);
    EXPECT_FALSE(rows.at("SH").differs); // read-only: no factory value
}

TEST(Settings, EveryNodeIsReadAndOneThatDoesNotAnswerIsNamed) {
    TempDir dir;
    // The range covers targets 2, 3 and 4. The silent one turns the exit code to 1 and is named on
    // standard error, while the tables of the other two must still reach standard output.
    const ProgramRun run = console({"--settings", "--target", "2-4"}, dir);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.out.find("node 0013A20040522BAA\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("node 0013A2004062F1E3\n")) << run.out;
    EXPECT_NE(std::string::npos, run.err.find("0013A20040DEAD01 does not answer")) << run.err;
    // The sleeping end device answers at its poll: SM 4 is cyclic sleep.
    const std::string end_device = run.out.substr(run.out.find("node 0013A2004062F1E3"));
    // The text was cut at the end device's title, because rows_of does not tell nodes apart and
    // the router's table holds an SM row as well.
    EXPECT_EQ("cyclic sleep", rows_of(end_device).at("SM").meaning);
}

TEST(Settings, AllNodesReadsTheRadioAndEveryNodeDiscovered) {
    TempDir dir;
    // The address file given by console also lists the silent target 4, yet this run must end with
    // 0: the nodes read here are those discovered, not those listed.
    const ProgramRun run = console({"--settings", "--all-nodes"}, dir);
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_EQ(0u, run.out.find("local radio\n"));
    EXPECT_NE(std::string::npos, run.out.find("node 0013A20040522BAA\n"));
    EXPECT_NE(std::string::npos, run.out.find("node 0013A2004062F1E3\n"));
}

std::string unquoted(const std::string& json) {
    // Values that are not strings, such as null or a number, pass unchanged. The size test keeps
    // front() off an empty string and the length from wrapping on a lone quote. Escapes inside the
    // string are left as they are.
    return json.size() >= 2 && json.front() == '"' ? json.substr(1, json.size() - 2) : json;
}

// The value column shows the hex without its leading zeros.
std::string shown_hex(const std::string& hex) {
    const std::size_t first = hex.find_first_not_of('0');
    // "000B" becomes "B". A value of zeros only has no first digit to keep and becomes "0", as the
    // table shows it.
    return first == std::string::npos ? "0" : hex.substr(first);
}

// The document holds, parameter by parameter, what the table shows of the
// same node: value, meaning, the mark of a changed setting, absent.
TEST(SettingsJson, DocumentHoldsWhatTheTableShows) {
    struct Case {
        const char* target; // null: the local radio
        const char* address64;
    };
    for (const Case& c :
         {Case{nullptr, "\"0013A20040A1C0D1\""}, Case{"2", "\"0013A20040522BAA\""}}) {
        TempDir dir;
        std::vector<std::string> arguments = {"--settings"};
        if (c.target != nullptr) {
            arguments.insert(arguments.end(), {"--target", c.target});
        }
        const ProgramRun table = console(arguments, dir);
        ASSERT_EQ(0, table.exit_code) << table.err;
        // The same argument list is run a second time with --json added, so both outputs describe
        // the same node and any difference lies in the form of output.
        arguments.push_back("--json");
        const ProgramRun run = console(arguments, dir);
        ASSERT_EQ(0, run.exit_code) << run.err;
        const JsonRecords r = read_json(run.out, "xbee-console-settings-1.schema.json", "document");
        ASSERT_EQ(0, r.exit_code) << r.problem << run.out;
        const auto rows = rows_of(table.out);
        std::vector<std::string> nodes, parameters;
        for (const std::string& line : r.records) {
            // The tab belongs to the prefix: without it "nodes" would also match the
            // "nodes.parameters" records, and the count of nodes would be wrong.
            if (line.rfind("nodes\t", 0) == 0) {
                nodes.push_back(line);
            } else if (line.rfind("nodes.parameters\t", 0) == 0) {
                parameters.push_back(line);
            }
        }
        ASSERT_EQ(1u, nodes.size()) << run.out;
        // json_value hands back the JSON text with its quotes, which is why the expected addresses
        // carry quotes too.
        EXPECT_EQ(c.address64, json_value(nodes[0], "address64")) << nodes[0];
        EXPECT_EQ(c.target == nullptr ? "true" : "false", json_value(nodes[0], "local"));
        EXPECT_EQ("true", json_value(nodes[0], "answered"));
        // Equal counts, together with the lookup of each command below, catch a parameter missing
        // from either side. The loop alone would not notice table rows that the document leaves
        // out.
        ASSERT_EQ(rows.size(), parameters.size()) << table.out;
        for (const std::string& p : parameters) {
            const std::string command = unquoted(json_value(p, "command"));
            ASSERT_EQ(1u, rows.count(command)) << p;
            const Row& row = rows.at(command);
            const std::string hex = json_value(p, "hex");
            EXPECT_EQ(row.value == "absent" ? "true" : "false", json_value(p, "absent")) << p;
            if (row.value == "absent") { // the radio's answer: invalid command
                EXPECT_EQ("2", json_value(p, "status")) << p;
                EXPECT_EQ("\"Invalid Command\"", json_value(p, "status_text")) << p;
            }
            // Without a value there is nothing to compare with a default, so the mark must be
            // null, not false. The checks after this need hex digits: std::stoull would throw on
            // the word null.
            if (hex == "null") {
                EXPECT_EQ("null", json_value(p, "differs_from_default")) << p;
                continue;
            }
            const std::string text = json_value(p, "text");
            // Where the parameter has a text, the table shows that; otherwise it shows the hex
            // without leading zeros, so "001E" would stand as 1E.
            EXPECT_EQ(row.value, text.empty() ? shown_hex(unquoted(hex)) : unquoted(text)) << p;
            // An empty meaning column corresponds to null, not to an empty string. The expected
            // text is only wrapped in quotes, so a meaning with characters that JSON escapes would
            // not match.
            EXPECT_EQ(row.meaning.empty() ? "null" : "\"" + row.meaning + "\"",
                      json_value(p, "meaning"))
                << p;
            const std::string differs = json_value(p, "differs_from_default");
            // Both false and null count as unmarked here, since the table has no sign of its own
            // for a setting without a factory value, such as SH.
            EXPECT_EQ(row.differs, differs == "true") << p;
            const std::string number = json_value(p, "value");
            // The number is compared only where the document gives one. It is decimal while hex is
            // base 16: "1FFE" must come with 8190.
            if (!number.empty()) {
                EXPECT_EQ(std::stoull(unquoted(hex), nullptr, 16), std::stoull(number)) << p;
            }
        }
    }
}

TEST(SettingsJson, NodeThatDoesNotAnswerIsANodeWithoutParameters) {
    TempDir dir;
    const ProgramRun run = console({"--settings", "--json", "--target", "2-4"}, dir);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("0013A20040DEAD01 does not answer")) << run.err;
    const JsonRecords r = read_json(run.out, "xbee-console-settings-1.schema.json", "document");
    ASSERT_EQ(0, r.exit_code) << r.problem << run.out;
    std::vector<std::string> nodes;
    for (const std::string& line : r.records) {
        if (line.rfind("nodes\t", 0) == 0) {
            // Each node is reduced to address, answered and the first two characters of its
            // parameters: "[{" is an array with at least one object, "[]" an empty one. The
            // comparison below thus also fixes the order of the nodes.
            nodes.push_back(json_value(line, "address64") + " " + json_value(line, "answered") +
                            " " + json_value(line, "parameters").substr(0, 2));
        }
    }
    EXPECT_EQ(
        (std::vector<std::string>{"\"0013A20040522BAA\" true [{", "\"0013A2004062F1E3\" true [{",
                                  "\"0013A20040DEAD01\" false []"}),
        nodes);
}

TEST(SettingsJson, ApplyingAProfileHasNoJson) {
    TempDir dir;
    dir.write("p.profile", "NT=50\n");
    // The profile exists and is well formed, so only the pair of options can be the cause of the
    // refusal. Exit code 2 sets it apart from the 1 of a run that failed on its data.
    const ProgramRun run = console({"--apply-profile", "p.profile", "--json"}, dir);
    EXPECT_EQ(2, run.exit_code);
    EXPECT_EQ("", run.out);
    EXPECT_NE(std::string::npos, run.err.find("--json")) << run.err;
}

// Saved from the router, applied to the sleeping end device: every setting
// that differed is written, read back and reported set.
TEST(Settings, ProfileFromOneNodeAppliedToAnotherIsSetAndReadBack) {
    TempDir dir;
    ProgramRun run = console({"--save-profile", "router.profile", "--target", "2"}, dir);
    ASSERT_EQ(0, run.exit_code) << run.err;
    const std::string profile = dir.read("router.profile");
    EXPECT_NE(std::string::npos, profile.find("# read from 0013A20040522BAA, VR 23A7, HV "));
    // The line ends on both sides make this match a whole line, so neither a longer name nor
    // another command ending in NI can satisfy it.
    EXPECT_NE(std::string::npos, profile.find("\nNI=ECHO-ROUTER\n")) << profile;
    EXPECT_NE(std::string::npos, profile.find("\nSC=1FFE\n"));
    EXPECT_EQ(std::string::npos, profile.find("\nSH=")); // read-only: not a setting

    // Without --yes the run only compares: it prints the present value beside the profile's and
    // must not report a single setting as set.
    run = console({"--apply-profile", "router.profile", "--target", "3"}, dir);
    EXPECT_EQ(0, run.exit_code) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\nNI  SENSOR-END         ECHO-ROUTER\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("(a dry run: --yes writes)"));
    EXPECT_EQ(std::string::npos, run.out.find(" set\n"));

    run = console({"--apply-profile", "router.profile", "--target", "3", "--yes"}, dir);
    EXPECT_EQ(0, run.exit_code) << run.out << run.err;
    // The value is padded to 18 characters and a blank before the result: ECHO-ROUTER has 11, so 8
    // blanks follow, and 0 has 18 after it.
    for (const char* line : {"  NI  ECHO-ROUTER        set\n", "  SM  0                  set\n",
                             "  D1  0                  set\n"}) {
        EXPECT_NE(std::string::npos, run.out.find(line)) << line << run.out;
    }
    // Six settings differ between the two nodes; the three lines above are a sample of them. The
    // rest of the summary is left open.
    EXPECT_NE(std::string::npos, run.out.find("0013A2004062F1E3: 6 set, ")) << run.out;
    EXPECT_EQ(std::string::npos, run.out.find("not taken"));
}

TEST(Settings, RefusedValueIsReportedAndTheRestApplied) {
    TempDir dir;
    // SC 0 scans no channel: out of range.
    dir.write("p.profile", "# two changes\nSC=0\nNT=50\n");
    const ProgramRun run = console({"--apply-profile", "p.profile", "--yes"}, dir);
    EXPECT_EQ(1, run.exit_code) << run.out;
    EXPECT_NE(std::string::npos,
              run.out.find("  SC  0                  refused: status 3 (Invalid Parameter)\n"))
        << run.out;
    // SC stands before NT in the profile, so this line shows that a refusal does not stop the
    // settings after it.
    EXPECT_NE(std::string::npos, run.out.find("  NT  50                 set\n")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("not taken\n"));
}

TEST(Settings, NodeThatDoesNotAnswerIsReportedAndTheOthersGoOn) {
    TempDir dir;
    dir.write("p.profile", "NT=50\n");
    const ProgramRun run =
        console({"--apply-profile", "p.profile", "--target", "2-4", "--yes"}, dir);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.out.find("0013A20040522BAA: 1 set,")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("0013A2004062F1E3: 1 set,")) << run.out;
    // The silent node has no single setting to blame, so its line has a dash where the command
    // would stand.
    EXPECT_NE(std::string::npos, run.out.find("0013A20040DEAD01 -   ")) << run.out;
}

// The end device told to sleep 28 s is gone once AC applies it: what it was
// sent is reported unverified, and the router after it is still written.
TEST(Settings, NodeThatGoesAwayDuringTheApplyIsReportedAndTheOthersGoOn) {
    TempDir dir;
    // This address file lists the end device first, so here target 2 is the end device and 3 the
    // router. The order matters: the node that falls silent must come before one that can still be
    // written. It is also why console, with its shared file, is not used. SP=AF0 is 2800 steps of
    // 10 ms, the 28 s.
    dir.write("ed-first.cfg", "0013A2004062F1E33E21\n0013A20040522BAA7D84\n");
    dir.write("p.profile", "SP=AF0\nST=1\nNT=50\n");
    const ProgramRun run = run_program({XBEE_SIM_VIRTUAL, "-c", "ed-first.cfg", "--apply-profile",
                                        "p.profile", "--target", "2,3", "--yes"},
                                       dir.path, "");
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos,
              run.out.find("  NT  50                 not verified: no answer to the read back\n"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("0013A2004062F1E3: 0 set, ")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("0013A20040522BAA: 2 set, 0 unchanged")) << run.out;
    // The failure is expected twice: above in the node's own list, indented by two blanks, and
    // here with the address in front. Only one blank precedes NT here, so this line cannot satisfy
    // the earlier search.
    EXPECT_NE(
        std::string::npos,
        run.out.find(
            "0013A2004062F1E3 NT  50                 not verified: no answer to the read back\n"))
        << run.out;
}

TEST(Settings, NetworkSettingsOfARemoteNodeNeedYesNetwork) {
    TempDir dir;
    dir.write("p.profile", "ID=1234\nNT=50\n");
    // Even with --yes the ID of a remote node is held back, and that alone makes the exit code 1.
    // NT from the same profile must still be written.
    ProgramRun run = console({"--apply-profile", "p.profile", "--target", "2", "--yes"}, dir);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.out.find("ID  1234               held: needs --yes-network"))
        << run.out;
    EXPECT_NE(std::string::npos, run.out.find("  NT  50                 set\n"));
}

// NI goes to the file as the table shows it and comes back byte for byte.
TEST(Settings, IdentifierWithABackslashTravelsWhole) {
    TempDir dir;
    dir.write("p.profile", "NI=A\\\\B\n"); // A\\B: the identifier A\B
    const ProgramRun run = console({"--apply-profile", "p.profile", "--target", "2", "--yes"}, dir);
    EXPECT_EQ(0, run.exit_code) << run.out << run.err;
    // Both literals are escaped once more for C++: the file and this report hold A\\B, four
    // characters, so 15 blanks fill the column.
    EXPECT_NE(std::string::npos, run.out.find("  NI  A\\\\B               set\n")) << run.out;
}

TEST(Settings, PlantedLinkAtTheProfilePathIsRefused) {
    TempDir dir;
    dir.write("elsewhere", "NT=50\n");
    // The link points at a file with a valid profile, so a program that followed it would succeed
    // in both runs below; only a check of the path itself can refuse.
    ASSERT_EQ(0, symlink((dir.path + "/elsewhere").c_str(), dir.file("p.profile").c_str()));
    ProgramRun run = console({"--save-profile", "p.profile"}, dir);
    EXPECT_EQ(1, run.exit_code);
    // The unchanged content shows that saving did not write through the link.
    EXPECT_EQ("NT=50\n", dir.read("elsewhere"));
    EXPECT_NE(std::string::npos, run.err.find("symbolic link")) << run.err;
    run = console({"--apply-profile", "p.profile"}, dir);
    EXPECT_EQ(1, run.exit_code);
    EXPECT_NE(std::string::npos, run.err.find("symbolic link")) << run.err;
}

TEST(Settings, BrokenProfilesAreRefusedWithTheirLine) {
    struct Case {
        const char* text;
        const char* said;
    };
    for (const Case& c : {Case{"NT=50\nSH=1\n", "p.profile:2: 'SH' is no setting"},
                          Case{"NT\n", "p.profile:1: not COMMAND=value"},
                          Case{"NT=1G\n", "p.profile:1: '1G' is no hex value of up to 1 bytes"},
                          Case{"NT=50\nnt=51\n", "p.profile:2: NT is given twice"},
                          Case{"NI=123456789012345678901\n", "p.profile:1: NI takes up to 20"},
                          Case{"NI=a\\b\n", "p.profile:1: NI takes up to 20"},
                          Case{"PK\x03\x04rest", "is a zip archive"}}) {
        TempDir dir;
        dir.write("p.profile", c.text);
        const ProgramRun run = console({"--apply-profile", "p.profile", "--yes"}, dir);
        EXPECT_EQ(1, run.exit_code) << c.text;
        EXPECT_NE(std::string::npos, run.err.find(c.said)) << run.err;
        // Although --yes is given, standard output stays empty: the profile is checked as a whole
        // before any node is reported on.
        EXPECT_EQ("", run.out) << c.text;
    }
}

} // namespace
