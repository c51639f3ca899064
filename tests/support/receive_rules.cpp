#include "receive_rules.h"

#include <cstdint>
#include <string>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t receive_buffer = 512;
constexpr std::size_t buffer_full_mark = 482;
constexpr std::uint8_t delimiter = 0x7E;

// A frame begins where a delimiter stands before a zero high length byte or
// before bytes that have not arrived.
bool frame_starts(const Bytes& bytes, std::size_t at) {
    return bytes[at] == delimiter && (at + 1 == bytes.size() || bytes[at + 1] == 0);
}

bool whole_frame(const Bytes& line) {
    return line.size() >= 4 && line[0] == delimiter && line[1] == 0 && line.size() == line[2] + 4u;
}

bool intact(const Bytes& frame) {
    std::uint8_t sum = 0;
    for (std::size_t i = 3; i < frame.size(); ++i) {
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    }
    return sum == 0xFF;
}

std::string count_ending_for(const std::vector<DumpLine>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        switch (lines[i].ending) {
        case Ending::crc_ok:
        case Ending::crc_error:
            return i + 1 == lines.size() ? " -> Frame complete !" : " -> more than 1 Frame";
        case Ending::crc_not_checked:
            return " -> Frame incomplete";
        default:
            break;
        }
    }
    return "";
}

void judge_drain(const ShownCall& call, std::vector<std::string>& broken) {
    if (!call.decoded.empty()) {
        broken.push_back("a drain's bytes were decoded");
    }
    if (call.count > receive_buffer) {
        broken.push_back("a drain of more than the receive buffer");
    }
    Bytes all;
    for (std::size_t i = 0; i < call.lines.size(); ++i) {
        const DumpLine& line = call.lines[i];
        const std::size_t at = all.size();
        all.insert(all.end(), line.bytes.begin(), line.bytes.end());
        if (line.ending == Ending::crc_not_checked) {
            if (i + 1 != call.lines.size()) {
                broken.push_back("a drain's cut frame is not its last line");
            } else if (line.bytes.empty() || !frame_starts(all, at) ||
                       (line.bytes.size() > 2 && line.bytes.size() >= line.bytes[2] + 4u)) {
                broken.push_back("a drain calls bytes a cut frame that are not the head of one");
            }
        } else if (i > 0) {
            broken.push_back("a drain's second line is not a cut frame");
        }
    }
}

void judge_read(const ShownCall& call, std::vector<std::string>& broken) {
    if (call.count > receive_buffer) {
        broken.push_back("a read of more than the receive buffer");
    }
    // A full buffer may show fewer bytes: the frame it cut is completed after.
    if (call.count > buffer_full_mark && !call.buffer_full) {
        broken.push_back("more bytes than the buffer-full mark without \"x-buffer full\"");
    }
    if (call.error_reading) {
        return; // nothing of its bytes is shown
    }
    Bytes all;
    for (const DumpLine& line : call.lines) {
        all.insert(all.end(), line.bytes.begin(), line.bytes.end());
    }
    if (call.no_start_delimiter != (!all.empty() && all[0] != delimiter)) {
        broken.push_back("\"No Start Delimiter\" does not go with the first byte");
    }
    std::vector<unsigned> frames;
    std::size_t at = 0;
    for (std::size_t i = 0; i < call.lines.size(); ++i) {
        const Bytes& b = call.lines[i].bytes;
        if (b.empty()) {
            broken.push_back("a dump line without bytes");
            continue;
        }
        switch (call.lines[i].ending) {
        case Ending::crc_ok:
        case Ending::crc_error:
            if (!whole_frame(b)) {
                broken.push_back("a verdict on bytes that are not one whole frame");
            } else if (intact(b) != (call.lines[i].ending == Ending::crc_ok)) {
                broken.push_back("a verdict that is not the frame's");
            } else {
                frames.push_back(b[3]);
            }
            break;
        case Ending::crc_not_checked:
            if (i + 1 != call.lines.size()) {
                broken.push_back("a cut frame before the last line");
            } else if (!frame_starts(all, at) || (b.size() > 2 && b.size() >= b[2] + 4u)) {
                broken.push_back("bytes called a cut frame that are not the head of one");
            }
            break;
        case Ending::not_a_frame:
            for (std::size_t j = at; j < at + b.size(); ++j) {
                if (frame_starts(all, j)) {
                    broken.push_back("a frame's start among bytes called not a frame");
                    break;
                }
            }
            break;
        case Ending::bare:
            broken.push_back("a read's dump line without an ending");
            break;
        }
        at += b.size();
    }
    if (call.count_ending != count_ending_for(call.lines)) {
        broken.push_back("the count line ends \"" + call.count_ending +
                         "\", not as its first frame says");
    }
    if (call.decoded != frames) {
        broken.push_back("the frames decoded are not the whole frames read");
    }
}

} // namespace

std::vector<std::string> broken_receive_rules(const ShownCall& call) {
    std::vector<std::string> broken;
    if (call.drain) {
        judge_drain(call, broken);
    } else {
        judge_read(call, broken);
    }
    return broken;
}

std::vector<std::string> broken_answer_rules(const std::string& out, unsigned answer_type,
                                             unsigned frame_id) {
    const std::string no_answer = " -> Keine Antwort\n";
    std::vector<std::string> broken;
    const bool said_no_answer =
        out.size() >= no_answer.size() &&
        out.compare(out.size() - no_answer.size(), no_answer.size(), no_answer) == 0;
    if (out.find(no_answer) !=
        (said_no_answer ? out.size() - no_answer.size() : std::string::npos)) {
        broken.push_back("\" -> Keine Antwort\" before the read's end");
    }
    const Shown shown = shown_in(out);
    std::size_t answered_in = shown.calls.size();
    for (std::size_t i = 0; i < shown.calls.size() && answered_in == shown.calls.size(); ++i) {
        for (const DumpLine& line : shown.calls[i].lines) {
            const bool verdict = line.ending == Ending::crc_ok || line.ending == Ending::crc_error;
            if (verdict && whole_frame(line.bytes) && line.bytes.size() >= 6 &&
                line.bytes[3] == answer_type && line.bytes[4] == frame_id) {
                answered_in = i;
                break;
            }
        }
    }
    if (answered_in == shown.calls.size()) {
        if (!said_no_answer) {
            broken.push_back("a wait that ended without its answer and without \" -> Keine "
                             "Antwort\"");
        }
    } else if (said_no_answer) {
        broken.push_back("\" -> Keine Antwort\" after the answer");
    } else {
        // Only a full buffer goes on, with the bytes that waited behind it.
        for (std::size_t i = answered_in; i + 1 < shown.calls.size(); ++i) {
            if (!shown.calls[i].buffer_full) {
                broken.push_back("a read that went on after its answer");
                break;
            }
        }
    }
    return broken;
}
