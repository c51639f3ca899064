#include "address_file_writer.h"

#include "operator_notes.h"
#include "platform.h"
#include "safe_text.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// Three records and their names, escaped, take well under this.
char content[2048];
std::size_t content_length;
bool content_cut;

void add(const char* format, unsigned a = 0, unsigned b = 0) {
    const std::size_t room = sizeof content - content_length;
    const int n = std::snprintf(content + content_length, room, format, a, b);
    content_cut = content_cut || n < 0 || static_cast<std::size_t>(n) >= room;
    content_length += content_cut ? 0 : static_cast<std::size_t>(n);
}

void add_safe(const std::uint8_t* bytes, std::size_t count) {
    const std::size_t room = sizeof content - content_length;
    const std::size_t n = format_unambiguous(content + content_length, room,
                                             reinterpret_cast<const char*>(bytes), count);
    content_cut = content_cut || n >= room;
    content_length += content_cut ? 0 : n;
}

void write_records(const NodeRecord* nodes, std::size_t count) {
    content_length = 0;
    content_cut = false;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint8_t byte : nodes[i].address64) {
            add("%02X", byte);
        }
        add("%02X%02X\n", nodes[i].address16[0], nodes[i].address16[1]);
    }
    // The reader stops after the third record; before it, text would be read
    // as digits.
    if (count == max_picks) {
        add("\nWritten by xbee-console --discover --write-config, read as #2 to #4:\n");
        for (std::size_t i = 0; i < count; ++i) {
            add("  #%u  ", static_cast<unsigned>(i + 2));
            add_safe(nodes[i].ni, nodes[i].ni_length);
            add("\n");
        }
    }
}

// The words the file calls use for a kind they refuse; null for a regular
// file or none.
const char* kind_refused(const std::string& name) {
    namespace fs = std::filesystem;
    struct Kind {
        fs::file_type type;
        const char* text;
    };
    constexpr std::array<Kind, 6> refused = {{
        {fs::file_type::symlink, "a symbolic link"},
        {fs::file_type::directory, "a directory"},
        {fs::file_type::fifo, "a FIFO"},
        {fs::file_type::block, "a device"},
        {fs::file_type::character, "a device"},
        {fs::file_type::socket, "a socket"},
    }};
    std::error_code error;
    const fs::file_type type = fs::symlink_status(name, error).type();
    for (const Kind& kind : refused) {
        if (kind.type == type) {
            return kind.text;
        }
    }
    return nullptr;
}

std::string refusal;

} // namespace

bool address_file_refused(const char* path, WriteFailure& why) {
    const std::string backup = std::string(path) + "~";
    for (const std::string& name : {std::string(path), backup}) {
        if (const char* kind = kind_refused(name); kind != nullptr) {
            refusal = name + " is " + kind;
            why = {refusal.c_str()};
            return true;
        }
    }
    return false;
}

bool write_address_file(const char* path, const NodeRecord* nodes, std::size_t count,
                        WriteFailure& why) {
    char backup[4096];
    if (std::snprintf(backup, sizeof backup, "%s~", path) >= static_cast<int>(sizeof backup)) {
        why = {"the name is too long"};
        return false;
    }
    write_records(nodes, count < max_picks ? count : max_picks);
    if (content_cut) {
        why = {"the node names are too long"};
        return false;
    }
    const char* reason = nullptr;
    if (!platform_replace_file(path, content, content_length, backup, false, &reason)) {
        why = {reason};
        return false;
    }
    return true;
}

void print_write_failure(const char* path, const WriteFailure& why) {
    note_operator(std::string("cannot write '") + path + "': " + why.reason);
}
