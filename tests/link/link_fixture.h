// A fresh link for every test: an adapter with nothing scripted, the virtual
// clock at 0, and the core's globals as at program start.
#pragma once

#include "capture.h"
#include "ftdi.h"
#include "hex.h"
#include "scripted_adapter.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

class LinkTest : public testing::Test {
  protected:
    void SetUp() override {
        ftHandle = scripted::reset_opened();
        virtual_clock_set(0);
        virtual_last_error_set(0);
        ftStatus = FT_OK;
        frame_id = 0;
        last_frame_id = 0;
        std::memset(rs232_in, 0, sizeof rs232_in);
        std::memset(api_cmd, 0, sizeof api_cmd);
    }
};

inline Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Answers the receive loop meets, and what their decoders print.

const Bytes at_response_my = {
    0x7E,       // start delimiter
    0x00, 0x05, // length
    0x88,       // AT Command Response
    0x01,       // frame ID
    0x4D, 0x59, // command MY
    0x00,       // status OK
    0xD0,       // checksum
};
const std::string decoded_at_response_my = "\nFrame Type 0x88 - AT Command Response\n"
                                           "\nFrame ID    : 1 "
                                           "\ncommand     : MY"
                                           "\nstatus      : 0 - OK"
                                           "\ndata        : "
                                           "\n\n";

const Bytes modem_status_started = {
    0x7E,       // start delimiter
    0x00, 0x02, // length
    0x8A,       // Modem Status
    0x06,       // coordinator started
    0x6F,       // checksum
};
const std::string decoded_modem_status_started = "\nFrame Type 0x8A - Modem Status\n"
                                                 "\nstatus      : 6 - Coordinator started"
                                                 "\n\n";

const Bytes transmit_status_success = {
    0x7E,       // start delimiter
    0x00, 0x07, // length
    0x8B,       // ZigBee Transmit Status
    0x01,       // frame ID
    0xFF, 0xFE, // 16-bit destination
    0x00,       // retry count
    0x00,       // delivery status: success
    0x00,       // discovery status: none
    0x76,       // checksum
};
const std::string decoded_transmit_status_success = "\nFrame Type 0x8B - ZigBee Transmit Status\n"
                                                    "\nFrame ID         : 1 "
                                                    "\nDestination16bit : FF FE "
                                                    "\nTX Retry Count   : 0"
                                                    "\nDelivery  Status : 0 - Success"
                                                    "\nDiscovery Status : 0 - No Discovery Overhead"
                                                    "\n\n";

// An 802.15.4 receive frame, which this terminal has no decoder for.
const Bytes rx16_packet = {
    0x7E,       // start delimiter
    0x00, 0x02, // length
    0x81,       // RX Packet, 16-bit address
    0x01,       // first byte of its data
    0x7D,       // checksum
};
