// One FTDI adapter as the Linux back end finds it: a sysfs entry bound to
// ftdi_sio whose device node is a pseudo-terminal, its strings longer than
// D2XX's buffers so that they must be cut.
#include "d2xx_rig.h"
#include "fake_system.h"
#include "frame_table.h"

#include <memory>

namespace {

std::unique_ptr<FakeSystem> machine;
std::unique_ptr<Pty> line;

void attach() {
    machine = std::make_unique<FakeSystem>();
    line = std::make_unique<Pty>();
    UsbSerial port;
    port.serial = std::string(FT_SERIAL_NUMBER_SIZE + 4, 'S');
    port.description = std::string(FT_DESCRIPTION_SIZE + 4, 'D');
    machine->add(port, line->slave());
}

void detach() {
    line.reset();
    machine.reset();
}

} // namespace

const D2xxRig rig = {
    attach,
    detach,
    [](FT_HANDLE) { line->write(modem_status_started); },
    {9600, 115200, 3000000},
    {0, 1234, 9601},
    // A pseudo-terminal keeps eight bits and no parity whatever it is told.
    {{FT_BITS_8, FT_STOP_BITS_2, FT_PARITY_NONE}},
    true,
    {2, 255, 1},
    {0},
};
