#include "line.h"

#include <cstdint>

namespace sim_pty {

namespace {

struct Speed {
    speed_t code;
    std::uint32_t baud;
};
constexpr Speed speeds[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},
    {B150, 150},         {B200, 200},         {B300, 300},         {B600, 600},
    {B1200, 1200},       {B1800, 1800},       {B2400, 2400},       {B4800, 4800},
    {B9600, 9600},       {B19200, 19200},     {B38400, 38400},     {B57600, 57600},
    {B115200, 115200},   {B230400, 230400},
#ifdef B460800
    {B460800, 460800},   {B500000, 500000},   {B576000, 576000},   {B921600, 921600},
    {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000}, {B2000000, 2000000},
    {B2500000, 2500000}, {B3000000, 3000000},
#endif
};

struct Size {
    tcflag_t flag;
    std::uint8_t bits;
};
constexpr Size sizes[] = {{CS5, 5}, {CS6, 6}, {CS7, 7}, {CS8, 8}};

} // namespace

xbee_sim::LineSettings line_of(const termios& t) {
    xbee_sim::LineSettings line;
    line.baud = 0; // a rate nobody can match
    for (const Speed& speed : speeds) {
        if (speed.code == cfgetospeed(&t)) {
            line.baud = speed.baud;
        }
    }
    for (const Size& size : sizes) {
        if (size.flag == (t.c_cflag & CSIZE)) {
            line.data_bits = size.bits;
        }
    }
    line.stop_bits = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;
    line.parity = 0;
    if ((t.c_cflag & PARENB) != 0) {
        const bool odd = (t.c_cflag & PARODD) != 0;
#ifdef CMSPAR
        if ((t.c_cflag & CMSPAR) != 0) {
            line.parity = odd ? 3 : 4;
        } else
#endif
        {
            line.parity = odd ? 1 : 2;
        }
    }
    return line;
}

bool same_line(const xbee_sim::LineSettings& a, const xbee_sim::LineSettings& b) {
    return a.baud == b.baud && a.data_bits == b.data_bits && a.stop_bits == b.stop_bits &&
           a.parity == b.parity;
}

} // namespace sim_pty
