// A fresh link for every test: an adapter with nothing scripted, the virtual
// clock at 0, and the core's globals as at program start.
#pragma once

#include "capture.h"
#include "core_reset.h"
#include "frame_table.h"
#include "ftdi.h"
#include "hex.h"
#include "scripted_adapter.h"
#include "virtual_clock.h"
#include "xbee_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

class LinkTest : public testing::Test {
  protected:
    void SetUp() override {
        core_reset();
        ftHandle = scripted::reset_opened();
        virtual_clock_set(0);
        virtual_last_error_set(0);
    }
};

// What the decoders print for answers the receive loop meets.

const std::string decoded_at_response_my = "\nFrame Type 0x88 - AT Command Response\n"
                                           "\nFrame ID    : 1 "
                                           "\ncommand     : MY"
                                           "\nstatus      : 0 - OK"
                                           "\ndata        : "
                                           "\n\n";

const std::string decoded_modem_status_started = "\nFrame Type 0x8A - Modem Status\n"
                                                 "\nstatus      : 6 - Coordinator started"
                                                 "\n\n";

const std::string decoded_transmit_status_success = "\nFrame Type 0x8B - ZigBee Transmit Status\n"
                                                    "\nFrame ID         : 1 "
                                                    "\nDestination16bit : FF FE "
                                                    "\nTX Retry Count   : 0"
                                                    "\nDelivery  Status : 0 - Success"
                                                    "\nDiscovery Status : 0 - No Discovery Overhead"
                                                    "\n\n";
