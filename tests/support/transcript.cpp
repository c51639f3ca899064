#include "transcript.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace {

constexpr unsigned receive_buffer = 512;

const std::string drain_marker = " Bytes in Buffer : ";
const std::string read_marker = "\nreceived: ";
const std::string title_marker = "\nFrame Type ";
const std::string no_start_delimiter = "\nNo Start Delimiter 0x7E";
const std::string buffer_full = "\rx-buffer full";

struct EndingText {
    Ending ending;
    std::string text;
};
const EndingText endings[] = {
    {Ending::crc_ok, ". crc ok"},
    {Ending::crc_error, ". crc error"},
    {Ending::crc_not_checked, ". crc not checked"},
    {Ending::not_a_frame, ". not a frame"},
};

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool stands_before(const std::string& text, std::size_t at, const std::string& part) {
    return at >= part.size() && text.compare(at - part.size(), part.size(), part) == 0;
}

// The "%X " items of a line, up to its ending; false when the line holds
// anything else.
bool dump_line(const std::string& line, DumpLine& out) {
    std::string items = line;
    for (const EndingText& e : endings) {
        if (ends_with(line, e.text)) {
            out.ending = e.ending;
            items = line.substr(0, line.size() - e.text.size());
            break;
        }
    }
    std::size_t at = 0;
    while (at < items.size()) {
        std::size_t end = at;
        while (end < items.size() && std::isxdigit(static_cast<unsigned char>(items[end]))) {
            ++end;
        }
        if (end == at || end - at > 2 || end == items.size() || items[end] != ' ') {
            return false;
        }
        out.bytes.push_back(static_cast<std::uint8_t>(
            std::strtoul(items.substr(at, end - at).c_str(), nullptr, 16)));
        at = end + 1;
    }
    return true;
}

std::string line_at(const std::string& text, std::size_t& at) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = std::min(end + 1, text.size());
    return line;
}

std::size_t bytes_in(const std::vector<DumpLine>& lines) {
    std::size_t n = 0;
    for (const DumpLine& line : lines) {
        n += line.bytes.size();
    }
    return n;
}

// The frame titles in [from, to): "0x88 - ..." for a decoded frame, "81 not
// yet programmed" for one without a decoder.
std::vector<unsigned> titles(const std::string& out, std::size_t from, std::size_t to) {
    std::vector<unsigned> ids;
    for (std::size_t at = out.find(title_marker, from); at < to;
         at = out.find(title_marker, at + 1)) {
        const char* id = out.c_str() + at + title_marker.size();
        ids.push_back(static_cast<unsigned>(std::strtoul(id, nullptr, 16)));
    }
    return ids;
}

void read_drain(const std::string& out, std::size_t marker, std::size_t& at, ShownCall& call,
                std::vector<std::string>& problems) {
    std::size_t digits = marker;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(out[digits - 1]))) {
        --digits;
    }
    call.drain = true;
    call.count = std::strtoul(out.c_str() + digits, nullptr, 10);
    at = marker + drain_marker.size();
    DumpLine first;
    if (!dump_line(line_at(out, at), first) ||
        (first.ending != Ending::bare && first.ending != Ending::crc_not_checked)) {
        problems.push_back("a drain's line holds more than bytes");
    }
    call.lines.push_back(first);
    if (first.bytes.size() < call.count && first.ending == Ending::bare) {
        DumpLine cut;
        if (!dump_line(line_at(out, at), cut) || cut.ending != Ending::crc_not_checked) {
            problems.push_back("a drain's second line is not a cut frame");
        }
        call.lines.push_back(cut);
    }
}

void read_read(const std::string& out, std::size_t marker, std::size_t& at, ShownCall& call,
               std::vector<std::string>& problems) {
    call.no_start_delimiter = stands_before(out, marker, no_start_delimiter);
    call.buffer_full = stands_before(
        out, call.no_start_delimiter ? marker - no_start_delimiter.size() : marker, buffer_full);
    at = marker + read_marker.size();
    const std::string count_line = line_at(out, at);
    char* rest = nullptr;
    call.count = std::strtoul(count_line.c_str(), &rest, 16);
    call.count_ending = rest != nullptr && *rest == ' ' ? std::string(rest + 1) : std::string(rest);
    std::size_t peek = at;
    const std::string next = line_at(out, peek);
    if (next == "Error reading") {
        call.error_reading = true;
        at = peek;
        return;
    }
    if (call.count == 0) {
        if (next != "no answer") {
            problems.push_back("a read of nothing without \"no answer\"");
        }
        at = peek;
        return;
    }
    while (bytes_in(call.lines) < call.count && at < out.size()) {
        DumpLine line;
        if (!dump_line(line_at(out, at), line) || line.ending == Ending::bare) {
            problems.push_back("a read of " + std::to_string(call.count) + " bytes shows " +
                               std::to_string(bytes_in(call.lines)) +
                               " before a line that is no dump line");
            return;
        }
        call.lines.push_back(line);
    }
}

} // namespace

Shown shown_in(const std::string& out) {
    Shown shown;
    std::vector<std::size_t> starts, ends;
    std::size_t at = 0;
    for (;;) {
        const std::size_t next_drain = out.find(drain_marker, at);
        const std::size_t next_read = out.find(read_marker, at);
        if (next_drain == std::string::npos && next_read == std::string::npos) {
            break;
        }
        ShownCall call;
        if (next_drain < next_read) {
            read_drain(out, next_drain, at, call, shown.problems);
            ++shown.drains;
            shown.full_drains += call.count == receive_buffer ? 1 : 0;
        } else {
            read_read(out, next_read, at, call, shown.problems);
            ++shown.reads;
        }
        const std::size_t dumped = bytes_in(call.lines);
        if (!call.error_reading && dumped != call.count) {
            shown.problems.push_back("a " + std::string(call.drain ? "drain" : "read") + " of " +
                                     std::to_string(call.count) + " bytes shows " +
                                     std::to_string(dumped));
        }
        for (const DumpLine& line : call.lines) {
            shown.bytes.insert(shown.bytes.end(), line.bytes.begin(), line.bytes.end());
        }
        starts.push_back(std::min(next_drain, next_read));
        ends.push_back(at);
        shown.calls.push_back(call);
    }
    for (std::size_t i = 0; i < shown.calls.size(); ++i) {
        shown.calls[i].decoded =
            titles(out, ends[i], i + 1 < starts.size() ? starts[i + 1] : out.size());
    }
    return shown;
}
