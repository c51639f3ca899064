#include "network_map.h"

#include "operator_notes.h"
#include "run_dot.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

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

// Networks up to this many nodes are drawn as a tree from the top.
constexpr std::size_t largest_tree = 20;

// Red at LQI 0 through yellow to green at 255, as the hue of Graphviz's "H S V".
double hue(int lqi) {
    return 0.333 * lqi / 255.0;
}

void put_colour(std::FILE* out, int lqi) {
    if (lqi == lqi_unknown) {
        std::fputs("\"0.000 0.000 0.500\"", out);
        return;
    }
    std::fprintf(out, "\"%.3f 0.900 0.750\"", hue(lqi));
}

// A DOT string: quotes and backslashes escaped, other bytes outside printable
// ASCII as \xNN text, so a node identifier cannot break the file.
void put_text(std::FILE* out, const char* text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            std::fprintf(out, "\\%c", c);
        } else if (c >= 0x20 && c <= 0x7E) {
            std::fputc(c, out);
        } else {
            std::fprintf(out, "\\\\x%02X", c);
        }
    }
}

void put_lqi(std::FILE* out, int lqi) {
    if (lqi == lqi_unknown) {
        std::fputc('-', out);
    } else {
        std::fprintf(out, "%d", lqi);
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
void put_legend(std::FILE* out) {
    std::fputs("  legend [shape=plaintext, fontsize=9, label=<<table border=\"0\" "
               "cellborder=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n"
               "    <tr><td colspan=\"3\"><b>legend</b></td></tr>\n",
               out);
    for (const Role& role : roles) {
        std::fprintf(out, "    <tr><td colspan=\"3\">%s: %s</td></tr>\n", role.shape_words,
                     role.name);
    }
    constexpr std::array<const char*, 3> lines = {
        "solid line: parent and child",
        "dashed line: other neighbours",
        "label: LQI heard at each end, parent first; - not reported",
    };
    for (const char* line : lines) {
        std::fprintf(out, "    <tr><td colspan=\"3\">%s</td></tr>\n", line);
    }
    std::fputs("    <tr>", out);
    constexpr std::array<int, 3> samples = {40, 128, 230};
    for (const int lqi : samples) {
        std::fprintf(out, "<td bgcolor=\"%.3f 0.900 0.750\">LQI %d</td>", hue(lqi), lqi);
    }
    std::fputs("</tr>\n  </table>>];\n", out);
}

bool write_failed(const char* path, const char* what) {
    std::fprintf(stderr, "%s: cannot write '%s': %s%s%s\n", program_name().c_str(), path, what,
                 errno != 0 ? ": " : "", errno != 0 ? std::strerror(errno) : "");
    return false;
}

bool move_onto(const char* temp, const char* path) {
    if (std::rename(temp, path) == 0) {
        return true;
    }
    // Windows will not rename onto an existing file.
    return std::remove(path) == 0 && std::rename(temp, path) == 0;
}

// The DOT into a file of its own: false after a line on standard error.
bool dot_file(const char* temp, const char* path, const MapNode* nodes, std::size_t node_count,
              const MapLink* links, std::size_t link_count) {
    errno = 0;
    std::FILE* file = std::fopen(temp, "w");
    if (file == nullptr) {
        return write_failed(path, "cannot create a temporary file beside it");
    }
    write_dot(file, nodes, node_count, links, link_count);
    const bool written = std::ferror(file) == 0;
    if (std::fclose(file) != 0 || !written) {
        std::remove(temp);
        return write_failed(path, "writing the temporary file failed");
    }
    return true;
}

} // namespace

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

void write_dot(std::FILE* out, const MapNode* nodes, std::size_t node_count, const MapLink* links,
               std::size_t link_count) {
    // A small network top-down from the coordinator; a larger one radially
    // around it (the first node), which stays about as high as it is wide.
    const bool radial = node_count > largest_tree;
    std::fprintf(out,
                 "graph network {\n"
                 "  graph [layout=%s, fontname=\"Helvetica\", fontsize=10];\n",
                 radial ? "twopi, root=n0, overlap=false, splines=true" : "dot");
    std::fputs("  node [fontname=\"Helvetica\", fontsize=10];\n"
               "  edge [fontname=\"Helvetica\", fontsize=8];\n",
               out);
    for (std::size_t i = 0; i < node_count; ++i) {
        const MapNode& n = nodes[i];
        std::fprintf(out, "  n%zu [shape=%s, label=\"", i, role_of(n.device_type).shape);
        put_text(out, n.ni, n.ni_length);
        std::fprintf(out, "%s%04X\"];\n", n.ni_length > 0 ? "\\n" : "", n.address16);
    }
    for (std::size_t i = 0; i < link_count; ++i) {
        const MapLink& l = links[i];
        std::fprintf(out, "  n%zu -- n%zu [label=\"", l.from, l.to);
        put_lqi(out, l.lqi);
        std::fputs(" / ", out);
        put_lqi(out, l.back);
        std::fputs("\", color=", out);
        put_colour(out, weaker(l));
        std::fputs(", fontcolor=", out);
        put_colour(out, weaker(l));
        std::fputs(l.parent_child ? ", penwidth=2" : ", style=dashed, penwidth=0.7, fontsize=7",
                   out);
        if (!l.parent_child && !radial) {
            std::fputs(", constraint=false", out); // only the tree decides the ranks
        }
        std::fputs("];\n", out);
    }
    put_legend(out);
    std::fputs("}\n", out);
}

bool write_map(const char* path, const MapNode* nodes, std::size_t node_count, const MapLink* links,
               std::size_t link_count) {
    const MapFormat format = map_format(path);
    char temp[4096];
    char beside[4096];
    const std::size_t stem = std::strlen(path) - 4;
    if (std::snprintf(temp, sizeof temp, "%s.new", path) >= static_cast<int>(sizeof temp) ||
        std::snprintf(beside, sizeof beside, "%.*s.dot", static_cast<int>(stem), path) >=
            static_cast<int>(sizeof beside)) {
        errno = ENAMETOOLONG;
        return write_failed(path, "the name is too long");
    }
    if (format == MapFormat::dot) {
        if (!dot_file(temp, path, nodes, node_count, links, link_count)) {
            return false;
        }
        errno = 0;
        if (!move_onto(temp, path)) {
            std::remove(temp);
            return write_failed(path, "cannot rename the temporary file onto it");
        }
        return true;
    }
    char source[4096];
    std::snprintf(source, sizeof source, "%s.dot.new", path);
    if (!dot_file(source, path, nodes, node_count, links, link_count)) {
        return false;
    }
    const DotRun run = run_dot(format == MapFormat::svg ? "svg" : "png", source, temp);
    if (run == DotRun::rendered) {
        std::remove(source);
        errno = 0;
        if (!move_onto(temp, path)) {
            std::remove(temp);
            return write_failed(path, "cannot rename the temporary file onto it");
        }
        return true;
    }
    std::remove(temp);
    errno = 0;
    if (!move_onto(source, beside)) {
        std::remove(source);
        return write_failed(beside, "cannot rename the temporary file onto it");
    }
    if (run == DotRun::missing) {
        std::fprintf(stderr,
                     "%s: '%s' not drawn: Graphviz's dot is not installed (install graphviz); "
                     "the map is in '%s'\n",
                     program_name().c_str(), path, beside);
    } else {
        std::fprintf(stderr, "%s: '%s' not drawn: dot failed; the map is in '%s'\n",
                     program_name().c_str(), path, beside);
    }
    return run == DotRun::missing;
}
