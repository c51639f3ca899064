/*
 * Builds one JSON document of the settings read from the radios, spread over several calls. The
 * first node opens the document, each further node adds an object to the same array, and the close
 * call ends it. That state is kept here between calls, so nodes must be written one after another
 * and the close must come last. Each parameter shows whether it was answered, its raw hex and,
 * where these can be had, its value and meaning.
 */
#include "json_settings.h"

#include "json_frames.h"
#include "json_out.h"
#include "operator.h"
#include "xbee_api.h"

#include <cstring>

namespace {

// Stays open between calls, at the depth of the nodes array, so that the next node lands in it.
Json document;
bool opened, closed;

// Numbers past 48 bits (ID, OP) are hex alone: a reader that keeps numbers
// as doubles would round them.
constexpr std::size_t widest_number = 6;

void open_document() {
    if (opened) {
        return;
    }
    opened = true;
    // The stream is asked for at the first node, so a run without nodes writes nothing at all.
    document = {json_output(), 0, {}};
    char time[32];
    json_open_object(document);
    json_string(document, "schema", json_settings_schema);
    json_string(document, "time", json_time_now(time, sizeof time));
    json_open_array(document, "nodes");
}

const SettingRead* read_of(const SettingRead* reads, std::size_t count, const char* command) {
    for (std::size_t i = 0; i < count; ++i) {
        // Only a read that brought a value counts; a command that was refused or not answered is
        // treated as if it had not been read.
        if (std::strcmp(reads[i].parameter->command, command) == 0 &&
            reads[i].got == SettingGot::value) {
            return &reads[i];
        }
    }
    return nullptr;
}

// High byte first, and at most the first 8 bytes. An empty value gives 0.
unsigned long long number_of(const SettingRead& r) {
    unsigned long long v = 0;
    for (std::size_t i = 0; i < r.size && i < 8; ++i) {
        v = v << 8 | r.data[i];
    }
    return v;
}

// The local radio's address as SH and SL give it; null when either is unread.
void local_address(Json& j, const SettingRead* reads, std::size_t count) {
    const SettingRead* sh = read_of(reads, count, "SH");
    const SettingRead* sl = read_of(reads, count, "SL");
    // Each half must fit in 32 bits, or it would run into the other. SH 0x1 and SL 0x2 join to
    // 0000000100000002.
    if (sh == nullptr || sl == nullptr || sh->size > 4 || sl->size > 4) {
        json_null(j, "address64");
    } else {
        json_hex_number(j, "address64", number_of(*sh) << 32 | number_of(*sl), 16);
    }
}

void parameter(Json& j, const SettingRead& r, bool local) {
    const AtParameter& p = *r.parameter;
    json_open_object(j);
    json_string(j, "command", p.command);
    json_string(j, "name", p.name);
    json_string(j, "group", p.group);
    json_string(j, "kind", p.kind == ParameterKind::setting ? "setting" : "read_only");
    json_bool(j, "answered", r.got != SettingGot::no_answer);
    // Without an answer there is no status to show, so the key is left out.
    if (r.got != SettingGot::no_answer) {
        json_number(j, "status", r.status);
        const char* words =
            status_text(local ? StatusField::at_local : StatusField::at_remote, r.status);
        if (*words != '\0') {
            json_string(j, "status_text", words);
        }
    }
    json_bool(j, "absent", r.got == SettingGot::absent);
    // The keys hex, meaning and differs_from_default are there in either case, null when no value
    // came; text and value are simply absent.
    if (r.got != SettingGot::value) {
        json_null(j, "hex");
        json_null(j, "meaning");
        json_null(j, "differs_from_default");
        json_close_object(j);
        return;
    }
    json_hex(j, "hex", r.data, r.size);
    char meaning[64] = "";
    if (p.text) {
        json_string(j, "text", reinterpret_cast<const char*>(r.data), r.size);
    } else if (r.size <= widest_number) {
        json_number(j, "value", static_cast<long long>(number_of(r)));
    }
    // A value of 7 or 8 bytes gets no number above but can still have a meaning; past 8 bytes
    // number_of would see only a part of it.
    if (!p.text && r.size <= 8) {
        meaning_of(p, number_of(r), meaning, sizeof meaning);
    }
    if (meaning[0] != '\0') {
        json_string(j, "meaning", meaning);
    } else {
        json_null(j, "meaning");
    }
    if (p.kind == ParameterKind::setting) {
        json_bool(j, "differs_from_default", r.differs);
    } else {
        json_null(j, "differs_from_default"); // no factory value
    }
    json_close_object(j);
}

} // namespace

bool json_settings_requested() {
    return json_output() != nullptr;
}

void json_settings_node(const std::uint8_t* address64, const std::uint8_t* address16, bool answered,
                        const SettingRead* reads, std::size_t count) {
    open_document();
    Json& j = document;
    json_open_object(j);
    json_bool(j, "local", address64 == nullptr);
    // A null address64 marks the local radio, whose address is looked up among its own reads. For
    // a remote one address16 must be given too, as 2 bytes are read from it.
    if (address64 == nullptr) {
        local_address(j, reads, count);
        json_null(j, "address16");
    } else {
        json_hex(j, "address64", address64, 8);
        json_hex(j, "address16", address16, 2);
    }
    json_bool(j, "answered", answered);
    json_open_array(j, "parameters");
    for (std::size_t i = 0; i < count; ++i) {
        parameter(j, reads[i], address64 == nullptr);
    }
    json_close_array(j);
    json_close_object(j);
}

void json_settings_close() {
    // A second call does nothing. After the close opened stays true, so a later node would not
    // start a new document but write behind the finished one.
    if (!opened || closed) {
        return; // the run ended before any node: no document
    }
    closed = true;
    json_close_array(document);
    json_close_object(document);
    json_end_line(document);
}
