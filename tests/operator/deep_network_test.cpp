// Deep discovery end to end on the simulated network and the virtual clock,
// checked against the simulator's own topology; the map it draws; and the
// route record of a send that takes two hops.
#include "../json/json_records.h"
#include "mesh.h"
#include "program.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

ProgramRun console(const std::vector<std::string>& arguments, const std::string& folder,
                   const std::string& input = "") {
    std::vector<std::string> command = {XBEE_SIM_VIRTUAL};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return run_program(command, folder, input);
}

constexpr int none = -1;

// A link as the console printed it, or as the topology says it must be.
struct Link {
    std::string relationship; // of `to` to `from`; from is the parent of a child
    int lqi = none, back = none;
    bool operator==(const Link& o) const {
        return std::tie(relationship, lqi, back) == std::tie(o.relationship, o.lqi, o.back);
    }
};
using Links = std::map<std::pair<unsigned, unsigned>, Link>;
using Routes = std::set<std::tuple<unsigned, unsigned, unsigned>>; // router, destination, next

struct Found {
    std::set<unsigned> nodes;
    Links links;
    Routes routes;
};

int lqi_of(const std::string& text) {
    return text == "-" ? none : std::stoi(text);
}

// The 16-bit addresses of both node tables, the links and the routes.
Found parse(const std::string& out) {
    Found found;
    std::istringstream in(out);
    std::string line, section;
    while (std::getline(in, line)) {
        if (line.empty()) {
            section.clear();
            continue;
        }
        if (section.empty()) {
            section = line.rfind("64-bit", 0) == 0 ? "nodes" : line;
            if (section != "nodes") {
                std::getline(in, line); // the column heads
            }
            continue;
        }
        std::istringstream row(line);
        std::vector<std::string> f;
        for (std::string word; row >> word;) {
            f.push_back(word);
        }
        if (section == "nodes" || section == "not listed by ND") {
            found.nodes.insert(std::stoul(f.at(1), nullptr, 16));
        } else if (section == "links") {
            const unsigned from = std::stoul(f.at(0), nullptr, 16);
            const unsigned to = std::stoul(f.at(2), nullptr, 16);
            found.links[{from, to}] = {f.at(4), lqi_of(f.at(5)), lqi_of(f.at(6))};
        } else if (section == "routes") {
            found.routes.insert({std::stoul(f.at(0), nullptr, 16), std::stoul(f.at(2), nullptr, 16),
                                 std::stoul(f.at(3), nullptr, 16)});
        }
    }
    return found;
}

int json_lqi(const std::string& value) {
    return value == "null" ? none : std::stoi(value);
}

unsigned json_address(const std::string& value) {
    return static_cast<unsigned>(std::stoul(value.substr(1), nullptr, 16));
}

// The same from the document of --json, each item of its arrays a line.
Found parse_json(const std::vector<std::string>& records) {
    Found found;
    for (const std::string& line : records) {
        const std::string key = line.substr(0, line.find('\t'));
        if (key == "nodes") {
            found.nodes.insert(json_address(json_value(line, "address16")));
        } else if (key == "links") {
            const std::string relationship = json_value(line, "relationship");
            found.links[{json_address(json_value(line, "from16")),
                         json_address(json_value(line, "to16"))}] = {
                relationship.substr(1, relationship.size() - 2), json_lqi(json_value(line, "lqi")),
                json_lqi(json_value(line, "back"))};
        } else if (key == "routes") {
            found.routes.insert({json_address(json_value(line, "router16")),
                                 json_address(json_value(line, "destination16")),
                                 json_address(json_value(line, "next_hop16"))});
        }
    }
    return found;
}

// What the simulator's topology holds: every node; a link for each pair in
// a table, with the LQI of each end that keeps a table (routers and the
// coordinator are asked, end devices not); every router's routes.
Found expected(const xbee_sim::Mesh& mesh) {
    using xbee_sim::Role;
    Found e;
    auto my = [&mesh](std::size_t n) { return unsigned{mesh.nodes[n].my}; };
    auto reported = [&mesh](std::size_t a, std::size_t b) {
        const auto& t = mesh.table[a];
        return mesh.nodes[a].role != Role::end_device && std::find(t.begin(), t.end(), b) != t.end()
                   ? int{mesh.heard.at({a, b})}
                   : none;
    };
    for (std::size_t a = 0; a < mesh.nodes.size(); ++a) {
        e.nodes.insert(my(a));
        for (std::size_t b : mesh.table[a]) {
            std::size_t from = a, to = b;
            if (mesh.parent[a] == b) {
                std::swap(from, to);
            }
            const bool tree = mesh.parent[to] == from;
            if (!tree && e.links.count({my(b), my(a)}) != 0) {
                continue; // the other end listed it first
            }
            e.links[{my(from), my(to)}] = {tree ? "child" : "none", reported(from, to),
                                           reported(to, from)};
        }
        if (mesh.nodes[a].role != Role::end_device) {
            for (const xbee_sim::Route& r : xbee_sim::routes(mesh, a)) {
                e.routes.insert({my(a), my(r.destination), my(r.next_hop)});
            }
        }
    }
    return e;
}

// Links of other kinds than parent-child may be listed from either end.
Links either_way(const Links& links) {
    Links out;
    for (const auto& [ends, link] : links) {
        if (link.relationship == "child" || ends.first < ends.second) {
            out[ends] = link;
        } else {
            out[{ends.second, ends.first}] = {link.relationship, link.back, link.lqi};
        }
    }
    return out;
}

std::size_t count(const std::string& text, const std::regex& pattern) {
    return static_cast<std::size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), pattern), {}));
}

struct Network {
    const char* name;
    std::size_t extra;
    std::uint64_t seed;
    bool escaped; // API mode 2 on both ends
};

class DeepNetwork : public testing::TestWithParam<Network> {};

TEST_P(DeepNetwork, FindsEveryNodeLinkAndRouteOfTheTopologyAndDrawsThem) {
    const Network& net = GetParam();
    std::unique_ptr<xbee_sim::Mesh> generated;
    const xbee_sim::Mesh& mesh = net.extra == 0
                                     ? xbee_sim::default_mesh()
                                     : *(generated = xbee_sim::generate_mesh(net.extra, net.seed));
    std::vector<std::string> arguments = {"--discover", "--deep", "--map", "net.svg"};
    if (net.extra != 0) {
        arguments.insert(arguments.end(), {"--nodes", std::to_string(net.extra), "--seed",
                                           std::to_string(net.seed)});
    }
    if (net.escaped) {
        arguments.insert(arguments.end(), {"--api", "2", "--radio-api", "2"});
    }
    TempDir dir;
    const ProgramRun run = console(arguments, dir.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    const Found found = parse(run.out);
    const Found want = expected(mesh);
    EXPECT_EQ(mesh.nodes.size(), want.nodes.size());
    EXPECT_EQ(want.nodes, found.nodes);
    EXPECT_EQ(either_way(want.links), either_way(found.links));
    EXPECT_EQ(want.routes, found.routes);
    EXPECT_EQ(std::string::npos, run.err.find("no answer")) << run.err;

    // The picture: well-formed, one node per device, one edge per link.
    const ProgramRun lint =
        run_program({XBEE_XMLLINT, "--noout", dir.file("net.svg")}, dir.path, "");
    EXPECT_EQ(0, lint.exit_code) << lint.err;
    const std::string svg = dir.read("net.svg");
    EXPECT_EQ(mesh.nodes.size(),
              count(svg, std::regex("<g id=\"node[0-9]+\" class=\"node\">\\s*<title>n[0-9]+<")));
    EXPECT_EQ(found.links.size(),
              count(svg, std::regex("<g id=\"edge[0-9]+\" class=\"edge\">\\s*<title>n[0-9]+&#45;"
                                    "&#45;n[0-9]+<")));
    EXPECT_EQ(0u, dir.read("net.dot").rfind("graph network {\n", 0)); // its source, beside
}

INSTANTIATE_TEST_SUITE_P(
    Simulated, DeepNetwork,
    testing::Values(Network{"default", 0, 0, false}, Network{"fifty", 50, 7, false},
                    Network{"fiftyEscaped", 50, 7, true}, Network{"hundred", 100, 1, false}),
    [](const testing::TestParamInfo<Network>& info) { return std::string(info.param.name); });

// --json: one document, valid against its schema, that holds the same.
TEST(DeepNetworkJson, DocumentMatchesTheTopologyOfFiftyNodes) {
    const std::unique_ptr<xbee_sim::Mesh> mesh = xbee_sim::generate_mesh(50, 7);
    TempDir dir;
    const ProgramRun run =
        console({"--discover", "--deep", "--json", "--nodes", "50", "--seed", "7"}, dir.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    const JsonRecords r = read_json(run.out, "xbee-console-discovery-1.schema.json", "document");
    ASSERT_EQ(0, r.exit_code) << r.problem;
    const Found found = parse_json(r.records);
    const Found want = expected(*mesh);
    EXPECT_EQ(mesh->nodes.size(), found.nodes.size());
    EXPECT_EQ(want.nodes, found.nodes);
    EXPECT_EQ(either_way(want.links), either_way(found.links));
    EXPECT_EQ(want.routes, found.routes);
    // Every node once: the listed ones from ND, the rest from the tables.
    std::size_t node_lines = 0;
    for (const std::string& line : r.records) {
        node_lines += line.rfind("nodes\t", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(mesh->nodes.size(), node_lines);
    EXPECT_EQ(std::string::npos, run.err.find("no answer")) << run.err;
}

TEST(DeepMap, DotFileParsesAndWithoutDotTheDotIsWrittenBeside) {
    TempDir dir;
    const ProgramRun run = console({"--discover", "--deep", "--map", "net.dot"}, dir.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    const ProgramRun dot = run_program(
        {XBEE_DOT, "-Tsvg", "-o", dir.file("out.svg"), dir.file("net.dot")}, dir.path, "");
    EXPECT_EQ(0, dot.exit_code) << dot.err;
    EXPECT_EQ("", dot.err);

    // No dot on the path: a note, and the DOT beside.
    const ProgramRun bare =
        run_program({XBEE_SIM_VIRTUAL, "--discover", "--deep", "--map", "a.png"}, dir.path, "",
                    {{"PATH", dir.path}});
    EXPECT_EQ(0, bare.exit_code) << bare.err;
    EXPECT_NE(std::string::npos,
              bare.err.find("'a.png' not drawn: Graphviz's dot is not installed (install "
                            "graphviz); the map is in 'a.dot'"))
        << bare.err;
    EXPECT_EQ(dir.read("net.dot"), dir.read("a.dot"));
    EXPECT_EQ("", dir.read("a.png"));

    // A link planted as the map is refused, and what it points to untouched.
    ASSERT_EQ(0, symlink(dir.file("elsewhere").c_str(), dir.file("planted.svg").c_str()));
    const ProgramRun planted = console({"--discover", "--deep", "--map", "planted.svg"}, dir.path);
    EXPECT_EQ(1, planted.exit_code);
    EXPECT_NE(std::string::npos, planted.err.find("cannot write 'planted.svg'")) << planted.err;
    EXPECT_EQ("", dir.read("elsewhere"));
}

struct MapLinksCase {
    const char* name;
    std::size_t extra;
    const char* links; // --map-links; null: not given
};

class DeepMapLinks : public testing::TestWithParam<MapLinksCase> {};

// Every link, or the tree alone; the other links of a large (radial) map
// unlabelled, where their labels would cover the middle.
TEST_P(DeepMapLinks, DrawsTheLinksAskedForLabelledWhereTheyStayReadable) {
    const MapLinksCase& c = GetParam();
    std::vector<std::string> arguments = {"--discover", "--deep",  "--map",
                                          "net.svg",    "--nodes", std::to_string(c.extra),
                                          "--seed",     "7"};
    if (c.links != nullptr) {
        arguments.insert(arguments.end(), {"--map-links", c.links});
    }
    TempDir dir;
    const ProgramRun run = console(arguments, dir.path);
    ASSERT_EQ(0, run.exit_code) << run.err;
    const Found found = parse(run.out);
    const bool tree = c.links != nullptr && std::string(c.links) == "tree";
    std::size_t children = 0;
    for (const auto& [ends, link] : found.links) {
        children += link.relationship == "child" ? 1 : 0;
    }
    ASSERT_LT(children, found.links.size()) << "no link besides the tree's";
    if (tree) {
        EXPECT_EQ(found.nodes.size() - 1, children); // one parent each, but the coordinator's
    }
    const std::string svg = dir.read("net.svg");
    EXPECT_EQ(tree ? children : found.links.size(),
              count(svg, std::regex("<g id=\"edge[0-9]+\" class=\"edge\">\\s*<title>n[0-9]+&#45;"
                                    "&#45;n[0-9]+<")));
    const bool large = found.nodes.size() > 20;
    const std::string dot = dir.read("net.dot");
    std::size_t dashed = 0;
    for (std::size_t at = 0, end; (end = dot.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = dot.substr(at, end - at);
        if (line.find(" -- ") == std::string::npos) {
            continue;
        }
        const bool other = line.find("style=dashed") != std::string::npos;
        dashed += other ? 1 : 0;
        EXPECT_EQ(!other || !large, line.find("label=") != std::string::npos) << line;
    }
    EXPECT_EQ(tree ? 0 : found.links.size() - children, dashed);
}

INSTANTIATE_TEST_SUITE_P(Simulated, DeepMapLinks,
                         testing::Values(MapLinksCase{"fiftyTree", 50, "tree"},
                                         MapLinksCase{"fiftyByDefault", 50, nullptr},
                                         MapLinksCase{"elevenAll", 8, "all"},
                                         MapLinksCase{"elevenTree", 8, "tree"}),
                         [](const testing::TestParamInfo<MapLinksCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RouteRecord, ASendTwoHopsAwayShowsItsRouteRecordDecoded) {
    const auto mesh = xbee_sim::generate_mesh(50, 7);
    std::size_t far = 0;
    for (std::size_t n = 0; n < mesh->nodes.size() && far == 0; ++n) {
        // Over links that lose no packet, so that the one echo comes back.
        if (mesh->nodes[n].role == xbee_sim::Role::router && xbee_sim::depth(*mesh, n) == 2 &&
            xbee_sim::delivery_share(*mesh, n, false) == 1.0 &&
            xbee_sim::delivery_share(*mesh, n, true) == 1.0) {
            far = n;
        }
    }
    ASSERT_NE(0u, far) << "no router two hops out";
    const xbee_sim::NodeIdentity& target = mesh->nodes[far];
    const unsigned relay = mesh->nodes[mesh->parent[far]].my;
    char record[64];
    std::snprintf(record, sizeof record, "%08X%08X%04X\n", target.sh, target.sl, target.my);
    TempDir dir;
    dir.write("far.cfg", record);
    // AR 0: one many-to-one broadcast; then a text to the router, which echoes it.
    const ProgramRun run =
        console({"--nodes", "50", "--seed", "7", "--config", "far.cfg", "--decode", "--no-edit"},
                dir.path, "++AR0\n#2\nping\n+\n#\n");
    ASSERT_EQ(0, run.exit_code) << run.err;
    char address[32];
    std::snprintf(address, sizeof address, "Address 1   : %X %X", relay >> 8, relay & 0xFF);
    const std::size_t at = run.out.find("Frame Type 0xA1 - Route Record Indicator");
    ASSERT_NE(std::string::npos, at) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(address, at)) << run.out.substr(at, 400);
    EXPECT_NE(std::string::npos, run.out.find("Addresses   : 1", at)) << run.out.substr(at, 400);
    // The echo follows its route record.
    EXPECT_NE(std::string::npos, run.out.find("Frame Type 0x90", at));
}

} // namespace
