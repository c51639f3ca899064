// xbee-api runs on the registry's buffer-reader 0.1.0 in place of the fork it
// names: the same bytes, from the simulated radios, parsed by the library
// and by this test's reading of each frame's fields must agree, in both API
// modes.
#include "codec.h"
#include "network.h"
#include "program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>

#include <unistd.h>

namespace {

using xbee_sim::Bytes;

std::string hex(const Bytes& f, std::size_t from, std::size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = from; i < from + count && i < f.size(); ++i) {
        out += digits[f[i] >> 4];
        out += digits[f[i] & 15];
    }
    return out;
}

std::string field(const std::string& key, unsigned value) {
    return key + "=" + std::to_string(value);
}

std::string field(const std::string& key, const std::string& value) {
    return key + "=" + value;
}

// NI and what follows it in an ND answer or a 0x95, from `at` on.
void identification(const Bytes& f, std::size_t at, const std::string& p,
                    std::vector<std::string>& out) {
    out.push_back(field(p + "remote16", hex(f, at, 2)));
    out.push_back(field(p + "remote64", hex(f, at + 2, 8)));
    std::size_t end = at + 10;
    std::string ni;
    while (end < f.size() && f[end] != 0) {
        ni += static_cast<char>(f[end++]);
    }
    out.push_back(field(p + "nodeIdentifier", ni));
    out.push_back(field(p + "remoteParent16", hex(f, end + 1, 2)));
    out.push_back(field(p + "deviceType", f[end + 3]));
    out.push_back(field(p + "sourceEvent", f[end + 4]));
    out.push_back(field(p + "digiProfileID", hex(f, end + 5, 2)));
    out.push_back(field(p + "digiManufacturerID", hex(f, end + 7, 2)));
}

void samples(const Bytes& f, std::size_t at, std::vector<std::string>& out) {
    out.push_back(field("numSamples", f[at]));
    const unsigned digital = f[at + 1] << 8 | f[at + 2];
    const unsigned analog = f[at + 3];
    std::size_t next = at + 4;
    if (digital != 0) {
        const unsigned levels = f[next] << 8 | f[next + 1];
        next += 2;
        for (unsigned bit = 0; bit < 16; ++bit) {
            if ((digital >> bit & 1) != 0) {
                out.push_back(field("digitalSamples.DIO" + std::to_string(bit), levels >> bit & 1));
            }
        }
    }
    for (unsigned bit = 0; bit < 4; ++bit) {
        if ((analog >> bit & 1) != 0) {
            out.push_back(field("analogSamples.AD" + std::to_string(bit),
                                static_cast<unsigned>(f[next] << 8 | f[next + 1])));
            next += 2;
        }
    }
}

// The fields each frame type carries, read from the frame data.
std::vector<std::string> expected_fields(const Bytes& f) {
    std::vector<std::string> out = {field("type", f[0])};
    const std::string command = {static_cast<char>(f.size() > 3 ? f[2] : 0),
                                 static_cast<char>(f.size() > 3 ? f[3] : 0)};
    switch (f[0]) {
    case 0x8A:
        out.push_back(field("modemStatus", f[1]));
        break;
    case 0x88:
        out.push_back(field("id", f[1]));
        out.push_back(field("command", command));
        out.push_back(field("commandStatus", f[4]));
        if (command == "ND" && f[4] == 0 && f.size() > 5) {
            identification(f, 5, "nodeIdentification.", out);
        } else {
            out.push_back(field("commandData", hex(f, 5, f.size() - 5)));
        }
        break;
    case 0x97: {
        const std::string remote = {static_cast<char>(f[12]), static_cast<char>(f[13])};
        out.push_back(field("id", f[1]));
        out.push_back(field("remote64", hex(f, 2, 8)));
        out.push_back(field("remote16", hex(f, 10, 2)));
        out.push_back(field("command", remote));
        out.push_back(field("commandStatus", f[14]));
        if (remote == "IS") {
            samples(f, 15, out);
        } else {
            out.push_back(field("commandData", hex(f, 15, f.size() - 15)));
        }
        break;
    }
    case 0x8B:
        out.push_back(field("id", f[1]));
        out.push_back(field("remote16", hex(f, 2, 2)));
        out.push_back(field("transmitRetryCount", f[4]));
        out.push_back(field("deliveryStatus", f[5]));
        out.push_back(field("discoveryStatus", f[6]));
        break;
    case 0x90:
    case 0x92:
        out.push_back(field("remote64", hex(f, 1, 8)));
        out.push_back(field("remote16", hex(f, 9, 2)));
        out.push_back(field("receiveOptions", f[11]));
        if (f[0] == 0x90) {
            out.push_back(field("data", hex(f, 12, f.size() - 12)));
        } else {
            samples(f, 12, out);
        }
        break;
    case 0x91:
        out.push_back(field("remote64", hex(f, 1, 8)));
        out.push_back(field("remote16", hex(f, 9, 2)));
        out.push_back(field("sourceEndpoint", hex(f, 11, 1)));
        out.push_back(field("destinationEndpoint", hex(f, 12, 1)));
        out.push_back(field("clusterId", hex(f, 13, 2)));
        out.push_back(field("profileId", hex(f, 15, 2)));
        out.push_back(field("receiveOptions", f[17]));
        out.push_back(field("data", hex(f, 18, f.size() - 18)));
        break;
    case 0x95:
        out.push_back(field("sender64", hex(f, 1, 8)));
        out.push_back(field("sender16", hex(f, 9, 2)));
        out.push_back(field("receiveOptions", f[11]));
        identification(f, 12, "", out);
        break;
    default:
        ADD_FAILURE() << "no reading for frame type " << unsigned{f[0]};
    }
    return out;
}

// A session on the simulated network that gets every frame type the
// library parses with buffer-reader; the whole byte stream the host read.
Bytes session_bytes(bool escaped) {
    xbee_sim::Network network;
    std::uint32_t now = 1000;
    Bytes stream;
    network.power_up(now);
    auto run = [&](std::uint32_t ms) {
        std::uint8_t chunk[4096];
        for (std::uint32_t i = 0; i < ms; ++i) {
            ++now;
            const std::size_t n = network.read(chunk, sizeof chunk, now);
            stream.insert(stream.end(), chunk, chunk + n);
        }
    };
    auto send = [&](const Bytes& frame, std::uint32_t wait) {
        const Bytes wire = xbee_sim::encode_frame(frame, escaped);
        network.write(wire.data(), wire.size(), now);
        run(wait);
    };
    const Bytes router = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x52, 0x2B, 0xAA, 0x7D, 0x84};
    const Bytes end_device = {0x00, 0x13, 0xA2, 0x00, 0x40, 0x62, 0xF1, 0xE3, 0x3E, 0x21};
    auto remote = [](const Bytes& to, const Bytes& command, std::uint8_t id) {
        Bytes f = {0x17, id};
        f.insert(f.end(), to.begin(), to.end());
        f.push_back(0x02);
        f.insert(f.end(), command.begin(), command.end());
        return f;
    };
    if (escaped) {
        send({0x08, 0x01, 'A', 'P', 0x02}, 200);
    }
    send({0x08, 0x02, 'N', 'D'}, 6500);
    send(remote(end_device, {'I', 'S'}, 0x03), 200);
    send(remote(router, {'C', 'B', 0x01}, 0x04), 1000);
    Bytes transmit = {0x10, 0x05};
    transmit.insert(transmit.end(), router.begin(), router.end());
    transmit.insert(transmit.end(), {0x00, 0x00, 'h', 'i'});
    send(transmit, 1000);
    send(remote(end_device, {'I', 'R', 0x01, 0xF4}, 0x06), 700); // one sample
    send(remote(end_device, {'I', 'R', 0x00}, 0x07), 200);
    send({0x08, 0x08, 'A', 'O', 0x01}, 200);
    Bytes zdo = {0x11, 0x09};
    zdo.insert(zdo.end(), router.begin(), router.end());
    zdo.insert(zdo.end(), {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x13, 0x84, 0x7D});
    send(zdo, 1000);
    return stream;
}

class Substitute : public testing::TestWithParam<bool> {};

} // namespace

TEST_P(Substitute, LibraryReadsEveryFieldAsTheFrameHoldsIt) {
    // Without Node or the installed packages the check cannot run: in CI
    // that is a failure, elsewhere the test says so and skips.
    const bool ready =
        *XBEE_NODE != '\0' && access(XBEE_NODE_FOLDER "/node_modules/xbee-api", R_OK) == 0;
    if (!ready) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") {
            FAIL() << "Node or tests/emulator/node/node_modules missing: run npm ci there";
        }
        GTEST_SKIP() << "needs Node and 'npm ci' in tests/emulator/node";
    }
    const bool escaped = GetParam();
    const Bytes stream = session_bytes(escaped);
    TempDir dir;
    dir.write("stream", std::string(stream.begin(), stream.end()));
    const ProgramRun run = run_program(
        {XBEE_NODE, XBEE_NODE_FOLDER "/parse.js", dir.file("stream"), escaped ? "2" : "1"},
        dir.path, "");
    ASSERT_EQ(0, run.exit_code) << run.err;

    const std::vector<Bytes> frames = xbee_sim::decode_frames(stream, escaped);
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(" " + line + " ");
    }
    ASSERT_EQ(frames.size(), lines.size()) << run.out;
    std::set<unsigned> types;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        types.insert(frames[i][0]);
        for (const std::string& want : expected_fields(frames[i])) {
            EXPECT_NE(std::string::npos, lines[i].find(" " + want + " "))
                << "frame " << i << " lacks " << want << ":\n"
                << lines[i];
        }
    }
    // The session reached every parser that reads through buffer-reader.
    EXPECT_EQ((std::set<unsigned>{0x88, 0x8A, 0x8B, 0x90, 0x91, 0x92, 0x95, 0x97}), types);
}

INSTANTIATE_TEST_SUITE_P(ApiModes, Substitute, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Escaped" : "Plain");
                         });
