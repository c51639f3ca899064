// A simulated XBee ZB network as seen through an FTDI USB-serial adapter: a
// coordinator on the adapter's serial line and the remote nodes it reaches.
//
// The model is a byte stream driven by the caller's clock: every call carries
// the time in milliseconds (any 32-bit clock that wraps, as platform_clock_ms()
// does). Times must not go backwards between calls. Nothing happens between
// calls; the network catches up on everything due when it is next asked.
// One caller at a time: it takes no locks.
#pragma once

#include "mesh.h"
#include "saved_settings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace xbee_sim {

// The serial line as the host set it up; codes as D2XX takes them
// (stop bits 0 = one, 2 = two; parity 0 none, 1 odd, 2 even, 3 mark, 4 space).
struct LineSettings {
    std::uint32_t baud = 9600;
    std::uint8_t data_bits = 8;
    std::uint8_t stop_bits = 0;
    std::uint8_t parity = 0;
};

class Network {
  public:
    Network();
    ~Network();
    Network(const Network&) = delete;
    Network& operator=(const Network&) = delete;

    // Switches the radios on: the coordinator starts its boot and its
    // power-up frames wait in the receive queue, if the host's line matches
    // the coordinator's at its first read (set_line first); else they are lost. A second call
    // restarts everything from power-up, as unplugging and replugging would.
    void power_up(std::uint32_t now_ms);
    bool powered() const;

    // A program opens the adapter while the radios stay powered (an open
    // after the first needs no power-up): what the radio sent while nobody
    // had the port open is gone, and so is a frame the last program left
    // half-written. Power-up frames not yet read still wait for the host.
    void open_port(std::uint32_t now_ms);

    // What the radios keep across power-ups: WR writes it, power-up and FR
    // start from it. Factory settings until set; a set given here applies
    // from the next power-up.
    void set_saved(const SavedSettings& saved);
    const SavedSettings& saved() const;
    // From the next power-up on, the coordinator's serial port starts at
    // these BD and AP codes (-1 keeps its setting), over what was saved.
    void set_radio_port(int bd, int ap);
    // From the next power-up on, the default network and `extra` further
    // nodes generated from the seed (mesh.h), and with zcl_devices the two
    // devices of other makers; 0 and false give back the default one.
    // With xbee3, every XBee reports itself an XBee 3 Zigbee (VR, HV, HS).
    void set_mesh(std::size_t extra, std::uint64_t seed, bool zcl_devices = false,
                  bool xbee3 = false);
    // The radios and their links, as the next power-up will have them.
    const Mesh& mesh() const;

    // Called after each WR, with the whole saved set (to keep it in a file);
    // false when it was not kept: WR then answers status 1 (error) and the
    // radio keeps what it had saved before.
    void on_write(std::function<bool(const SavedSettings&)> written);

    // Any setting other than the coordinator's (9600 baud 8N1 unless its BD
    // says otherwise) makes the radio and the host see garbage from
    // each other: nothing passes either way, not even its power-up frames.
    void set_line(const LineSettings& line, std::uint32_t now_ms);

    // The FTDI chip's latency timer (16 ms until set): bytes from the radio
    // reach the host's queue on its grid, unless a USB packet's worth gathers
    // first. It belongs to the adapter, so it outlasts a power-up.
    void set_latency(std::uint32_t ms, std::uint32_t now_ms);
    std::uint32_t latency() const;

    // Bytes the adapter takes at now_ms: its driver and chip hold at most
    // timing::transmit_queue bytes that wait for the line, and a writer waits
    // for room as USB holds it off.
    std::size_t writable(std::uint32_t now_ms);
    // Milliseconds from now_ms until writable() reaches `bytes` (at most the
    // queue's size).
    std::uint32_t writable_in(std::size_t bytes, std::uint32_t now_ms);

    // Bytes the host writes to the adapter at now_ms; returns how many it
    // took (at most writable()).
    std::size_t write(const std::uint8_t* data, std::size_t count, std::uint32_t now_ms);

    // Bytes the adapter holds for the host at now_ms (its receive queue).
    std::size_t readable(std::uint32_t now_ms);

    // Takes up to max bytes from the receive queue; returns how many.
    std::size_t read(std::uint8_t* data, std::size_t max, std::uint32_t now_ms);

    // Milliseconds from now_ms until readable() may next change, or
    // no_change when nothing is scheduled; for callers that sleep or poll.
    static constexpr std::uint32_t no_change = 0xFFFFFFFFu;
    std::uint32_t next_change(std::uint32_t now_ms);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace xbee_sim
