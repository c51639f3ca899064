#include "network_map.h"

#include "operator_notes.h"
#include "platform.h"
#include "run_dot.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstring>
#include <string>

namespace {

// printf onto the end of out; no piece of the map is longer.
void add(std::string& out, const char* format, ...) {
    char piece[512];
    va_list values;
    va_start(values, format);
    const int n = std::vsnprintf(piece, sizeof piece, format, values);
    va_end(values);
    if (n > 0) {
        out.append(piece, std::min(static_cast<std::size_t>(n), sizeof piece - 1));
    }
}

struct Role {
    const char* shape;
    const char* shape_words; // for the legend
    const char* name;
};
// By device type; the last row for a type the tables did not say.
constexpr std::array<Role, 4> roles = {{
    {"doubleoctagon", "double octagon", "coordinator"},
    {"box", "box", "router"},
    {"ellipse", "ellipse", "end device"},
    {"diamond", "diamond", "role unknown"},
}};

const Role& role_of(std::uint8_t device_type) {
    return roles[device_type < roles.size() - 1 ? device_type : roles.size() - 1];
}

// Networks up to this many nodes are drawn as a tree from the top; larger
// ones radially, where the other links' labels would pile up in the middle.
constexpr std::size_t largest_tree = 20;
// Curved edges that avoid the nodes cost dot time that grows steeply with
// the links (33 s at 200 nodes, against 0.05 s for straight ones): above
// this many nodes the edges are straight.
constexpr std::size_t most_curved = 60;

MapLinks drawn_links = MapLinks::all;

// Red at LQI 0 through yellow to green at 255, as the hue of Graphviz's "H S V".
double hue(int lqi) {
    return 0.333 * lqi / 255.0;
}

void put_colour(std::string& out, int lqi) {
    if (lqi == lqi_unknown) {
        out += "\"0.000 0.000 0.500\"";
        return;
    }
    add(out, "\"%.3f 0.900 0.750\"", hue(lqi));
}

// A DOT string: quotes and backslashes escaped, other bytes outside printable
// ASCII as \xNN text, so a node identifier cannot break the file.
void put_text(std::string& out, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            add(out, "\\%c", c);
        } else if (c >= 0x20 && c <= 0x7E) {
            out += static_cast<char>(c);
        } else {
            add(out, "\\\\x%02X", c);
        }
    }
}

void put_lqi(std::string& out, int lqi) {
    if (lqi == lqi_unknown) {
        out += '-';
    } else {
        add(out, "%d", lqi);
    }
}

// The weaker direction tells how good a link is.
int weaker(const MapLink& link) {
    if (link.lqi == lqi_unknown || link.back == lqi_unknown) {
        return link.lqi == lqi_unknown ? link.back : link.lqi;
    }
    return link.lqi < link.back ? link.lqi : link.back;
}

// A legend in one node of its own: clusters are lost in a radial layout.
void put_legend(std::string& out, bool radial) {
    out += "  legend [shape=plaintext, fontsize=9, label=<<table border=\"0\" "
           "cellborder=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
           "    <tr><td colspan=\"3\"><b>legend</b></td></tr>\n";
    for (const Role& role : roles) {
        add(out, "    <tr><td colspan=\"3\">%s: %s</td></tr>\n", role.shape_words, role.name);
    }
    const std::array<const char*, 3> lines = {
        "solid line: parent and child",
        drawn_links == MapLinks::tree ? "other neighbour links not drawn"
        : radial                      ? "dashed line: other neighbours, unlabelled"
                                      : "dashed line: other neighbours",
        "label: LQI heard at each end, parent first; - not reported",
    };
    for (const char* line : lines) {
        add(out, "    <tr><td colspan=\"3\">%s</td></tr>\n", line);
    }
    out += "    <tr>";
    constexpr std::array<int, 3> samples = {40, 128, 230};
    for (const int lqi : samples) {
        add(out, "<td bgcolor=\"%.3f 0.900 0.750\">LQI %d</td>", hue(lqi), lqi);
    }
    out += "</tr>\n  </table>>];\n";
}

bool write_failed(const char* path, const char* why) {
    note_operator(std::string("cannot write '") + path + "': " + why);
    return false;
}

bool replace(const char* path, const std::string& bytes) {
    const char* why = nullptr;
    return platform_replace_file(path, bytes.data(), bytes.size(), nullptr, false, &why) ||
           write_failed(path, why);
}

} // namespace

void choose_map_links(MapLinks which) {
    drawn_links = which;
}

bool map_links_of(const char* text, MapLinks& which) {
    if (std::strcmp(text, "all") == 0 || std::strcmp(text, "tree") == 0) {
        which = text[0] == 't' ? MapLinks::tree : MapLinks::all;
        return true;
    }
    return false;
}

MapFormat map_format(const char* path) {
    struct Ending {
        const char* text;
        MapFormat format;
    };
    constexpr std::array<Ending, 3> endings = {{
        {".dot", MapFormat::dot},
        {".svg", MapFormat::svg},
        {".png", MapFormat::png},
    }};
    const std::size_t n = std::strlen(path);
    for (const Ending& e : endings) {
        const std::size_t m = std::strlen(e.text);
        if (n > m && std::strcmp(path + n - m, e.text) == 0) {
            return e.format;
        }
    }
    return MapFormat::none;
}

void write_dot(std::string& out, const MapNode* nodes, std::size_t node_count, const MapLink* links,
               std::size_t link_count) {
    // A small network top-down from the coordinator; a larger one radially
    // around it (the first node), which stays about as high as it is wide.
    const bool radial = node_count > largest_tree;
    add(out,
        "graph network {\n"
        "  graph [layout=%s, fontname=\"Helvetica\", fontsize=10];\n",
        !radial                    ? "dot"
        : node_count > most_curved ? "twopi, root=n0, overlap=false, splines=false"
                                   : "twopi, root=n0, overlap=false, splines=true");
    out += "  node [fontname=\"Helvetica\", fontsize=10];\n"
           "  edge [fontname=\"Helvetica\", fontsize=8];\n";
    for (std::size_t i = 0; i < node_count; ++i) {
        const MapNode& n = nodes[i];
        add(out, "  n%zu [shape=%s, label=\"", i, role_of(n.device_type).shape);
        put_text(out, n.ni, n.ni_length);
        add(out, "%s%04X\"];\n", n.ni_length > 0 ? "\\n" : "", n.address16);
    }
    for (std::size_t i = 0; i < link_count; ++i) {
        const MapLink& l = links[i];
        if (!l.parent_child && drawn_links == MapLinks::tree) {
            continue;
        }
        add(out, "  n%zu -- n%zu [", l.from, l.to);
        if (l.parent_child || !radial) {
            out += "label=\"";
            put_lqi(out, l.lqi);
            out += " / ";
            put_lqi(out, l.back);
            out += "\", fontcolor=";
            put_colour(out, weaker(l));
            out += ", ";
        }
        out += "color=";
        put_colour(out, weaker(l));
        out += l.parent_child ? ", penwidth=2" : ", style=dashed, penwidth=0.7, fontsize=7";
        if (!l.parent_child) {
            // Only the tree decides the ranks, and twopi's rings.
            out += radial ? ", weight=0" : ", constraint=false";
        }
        out += "];\n";
    }
    put_legend(out, radial);
    out += "}\n";
}

bool write_map(const char* path, const MapNode* nodes, std::size_t node_count, const MapLink* links,
               std::size_t link_count) {
    std::string dot;
    write_dot(dot, nodes, node_count, links, link_count);
    const MapFormat format = map_format(path);
    if (format == MapFormat::dot) {
        return replace(path, dot);
    }
    // The DOT stays beside the picture: dot reads it from there.
    const std::string beside = std::string(path, std::strlen(path) - 4) + ".dot";
    if (!replace(beside.c_str(), dot)) {
        return false;
    }
    std::string picture;
    const DotRun run = run_dot(format == MapFormat::svg ? "svg" : "png", beside.c_str(), picture);
    if (run == DotRun::rendered) {
        return replace(path, picture);
    }
    note_operator(std::string("'") + path + "' not drawn: " +
                  (run == DotRun::missing ? "Graphviz's dot is not installed (install graphviz)"
                                          : "dot failed") +
                  "; the map is in '" + beside + "'");
    return run == DotRun::missing;
}
