/*
 * Holds the radio's AT parameters as constant data and puts their values into words. Lookup by
 * index or by command gives a row of the table; meaning_of takes such a row with a value, tries
 * the words first and the unit forms second, and leaves an empty text when neither applies.
 * Nothing here changes at run time, so the functions can be called in any order. Ranges and kinds
 * are only recorded: no function here holds a value against them, which is left to the code that
 * uses a row.
 */
#include "at_parameters.h"

#include <cstdio>
#include <cstring>

namespace {

// All 64 bits set, the upper bound of the 8-byte rows: every value that fits the width is in
// range.
constexpr std::uint64_t any64 = ~std::uint64_t{0};
// NI is of this kind too, but as the one text row it has 0 for its range and default, and its
// width counts characters.
constexpr ParameterKind rw = ParameterKind::setting;
constexpr ParameterKind ro = ParameterKind::read_only;
// readable() is false for this kind and for actions. Both have 0 in the range columns, which there
// means that no range applies, not that 0 is the only value allowed.
constexpr ParameterKind wo = ParameterKind::write_only;
constexpr ParameterKind act = ParameterKind::action;

// Ranges and defaults as the XBee 3 Zigbee user guide (Digi 90001539) gives
// them in its AT command chapters; values of 0 for read-only rows are none.
// clang-format off
constexpr std::array<AtParameter, 78> table = {{
    // Networking
    {"ID", "extended PAN ID",              "networking", 8, 0, any64, 0, rw, Unit::none, false, true},
    {"SC", "scan channels",                "networking", 2, 1, 0xFFFF, 0x7FFF, rw, Unit::none, false, true},
    {"SD", "scan duration",                "networking", 1, 0, 7, 3, rw, Unit::none, false, false},
    {"ZS", "Zigbee stack profile",         "networking", 1, 0, 2, 0, rw, Unit::none, false, true},
    {"NJ", "node join time",               "networking", 1, 0, 0xFF, 0xFF, rw, Unit::s, false, false},
    {"NW", "network watchdog timeout",     "networking", 2, 0, 0x64FF, 0, rw, Unit::none, false, false},
    {"JV", "coordinator join verification","networking", 1, 0, 1, 0, rw, Unit::none, false, false},
    {"JN", "join notification",            "networking", 1, 0, 1, 0, rw, Unit::none, false, false},
    {"CE", "coordinator enable",           "networking", 1, 0, 1, 0, rw, Unit::none, false, true},
    {"OP", "operating extended PAN ID",    "networking", 8, 0, any64, 0, ro, Unit::none, false, false},
    {"OI", "operating 16-bit PAN ID",      "networking", 2, 0, 0xFFFF, 0, ro, Unit::none, false, false},
    {"CH", "operating channel",            "networking", 1, 0, 0xFF, 0, ro, Unit::none, false, false},
    {"NC", "children left",                "networking", 1, 0, 0xFF, 0, ro, Unit::none, false, false},
    {"AI", "association indication",       "networking", 1, 0, 0xFF, 0, ro, Unit::none, false, false},
    // Addressing
    {"SH", "serial number high",           "addressing", 4, 0, 0xFFFFFFFF, 0, ro, Unit::none, false, false},
    {"SL", "serial number low",            "addressing", 4, 0, 0xFFFFFFFF, 0, ro, Unit::none, false, false},
    {"MY", "16-bit network address",       "addressing", 2, 0, 0xFFFF, 0, ro, Unit::none, false, false},
    {"MP", "16-bit parent address",        "addressing", 2, 0, 0xFFFF, 0, ro, Unit::none, false, false},
    {"DH", "destination address high",     "addressing", 4, 0, 0xFFFFFFFF, 0, rw, Unit::none, false, false},
    {"DL", "destination address low",      "addressing", 4, 0, 0xFFFFFFFF, 0, rw, Unit::none, false, false},
    {"NI", "node identifier",              "addressing", 20, 0, 0, 0, rw, Unit::none, true, false},
    {"NH", "maximum unicast hops",         "addressing", 1, 0, 0xFF, 0x1E, rw, Unit::none, false, false},
    {"BH", "broadcast radius",             "addressing", 1, 0, 0x1E, 0, rw, Unit::none, false, false},
    {"AR", "many-to-one route broadcasts", "addressing", 1, 0, 0xFF, 0xFF, rw, Unit::none, false, false},
    {"DD", "device type identifier",       "addressing", 4, 0, 0xFFFFFFFF, 0x120000, rw, Unit::none, false, false},
    {"NT", "node discovery backoff",       "addressing", 1, 0x20, 0xFF, 0x3C, rw, Unit::ms100, false, false},
    {"NO", "node discovery options",       "addressing", 1, 0, 7, 0, rw, Unit::none, false, false},
    {"NP", "maximum payload",              "addressing", 2, 0, 0xFFFF, 0, ro, Unit::none, false, false},
    {"CR", "PAN conflict threshold",       "addressing", 1, 1, 0x3F, 3, rw, Unit::none, false, false},
    // Security
    {"EE", "encryption enable",            "security", 1, 0, 1, 0, rw, Unit::none, false, true},
    {"EO", "encryption options",           "security", 1, 0, 0xFF, 0, rw, Unit::none, false, true},
    {"KY", "link key",                     "security", 16, 0, 0, 0, wo, Unit::none, false, true},
    {"NK", "network key",                  "security", 16, 0, 0, 0, wo, Unit::none, false, true},
    // RF interfacing
    {"PL", "transmit power level",         "RF", 1, 0, 4, 4, rw, Unit::none, false, false},
    {"PP", "output power",                 "RF", 1, 0, 0xFF, 0, ro, Unit::none, false, false},
    {"DB", "last packet RSSI",             "RF", 1, 0, 0xFF, 0, ro, Unit::minus_dbm, false, false},
    // Serial interfacing
    {"BD", "interface data rate",          "serial", 4, 0, 0x0A, 3, rw, Unit::none, false, false},
    {"NB", "parity",                       "serial", 1, 0, 3, 0, rw, Unit::none, false, false},
    {"SB", "stop bits",                    "serial", 1, 0, 1, 0, rw, Unit::none, false, false},
    {"RO", "packetization timeout",        "serial", 1, 0, 0xFF, 3, rw, Unit::none, false, false},
    {"AP", "API enable",                   "serial", 1, 0, 2, 0, rw, Unit::none, false, false},
    {"AO", "API options",                  "serial", 1, 0, 0xFF, 0, rw, Unit::none, false, false},
    // I/O
    {"D0", "DIO0/AD0 configuration",       "I/O", 1, 0, 5, 1, rw, Unit::none, false, false},
    {"D1", "DIO1/AD1 configuration",       "I/O", 1, 0, 5, 0, rw, Unit::none, false, false},
    {"D2", "DIO2/AD2 configuration",       "I/O", 1, 0, 5, 0, rw, Unit::none, false, false},
    {"D3", "DIO3/AD3 configuration",       "I/O", 1, 0, 5, 0, rw, Unit::none, false, false},
    {"D4", "DIO4 configuration",           "I/O", 1, 0, 5, 0, rw, Unit::none, false, false},
    {"D5", "DIO5/associate configuration", "I/O", 1, 0, 5, 1, rw, Unit::none, false, false},
    {"D6", "DIO6/RTS configuration",       "I/O", 1, 0, 5, 0, rw, Unit::none, false, false},
    {"D7", "DIO7/CTS configuration",       "I/O", 1, 0, 7, 1, rw, Unit::none, false, false},
    {"P0", "DIO10/RSSI configuration",     "I/O", 1, 0, 5, 1, rw, Unit::none, false, false},
    {"P1", "DIO11 configuration",          "I/O", 1, 0, 5, 0, rw, Unit::none, false, false},
    {"P2", "DIO12 configuration",          "I/O", 1, 0, 5, 0, rw, Unit::none, false, false},
    {"PR", "pull-up resistors",            "I/O", 2, 0, 0x7FFF, 0x1FFF, rw, Unit::none, false, false},
    {"LT", "associate LED blink time",     "I/O", 1, 0, 0xFF, 0, rw, Unit::ms10, false, false},
    {"RP", "RSSI PWM timer",               "I/O", 1, 0, 0xFF, 0x28, rw, Unit::ms100, false, false},
    {"IR", "IO sample rate",               "I/O", 2, 0, 0xFFFF, 0, rw, Unit::ms, false, false},
    {"IC", "digital change detection",     "I/O", 2, 0, 0xFFFF, 0, rw, Unit::none, false, false},
    {"V+", "voltage supply monitoring",    "I/O", 2, 0, 0xFFFF, 0, rw, Unit::mv, false, false},
    // Sleep
    {"SM", "sleep mode",                   "sleep", 1, 0, 6, 0, rw, Unit::none, false, false},
    {"SP", "cyclic sleep period",          "sleep", 2, 0x20, 0xAF0, 0x20, rw, Unit::ms10, false, false},
    {"SN", "number of cyclic sleep periods","sleep", 2, 1, 0xFFFF, 1, rw, Unit::none, false, false},
    {"ST", "time before sleep",            "sleep", 2, 1, 0xFFFE, 0x1388, rw, Unit::ms, false, false},
    {"SO", "sleep options",                "sleep", 1, 0, 0xFF, 0, rw, Unit::none, false, false},
    {"PO", "polling rate",                 "sleep", 2, 0, 0x3E8, 0, rw, Unit::ms10, false, false},
    // Diagnostics
    {"VR", "firmware version",             "diagnostics", 2, 0, 0xFFFF, 0, ro, Unit::none, false, false},
    {"HV", "hardware version",             "diagnostics", 2, 0, 0xFFFF, 0, ro, Unit::none, false, false},
    {"%V", "supply voltage",               "diagnostics", 2, 0, 0xFFFF, 0, ro, Unit::mv, false, false},
    {"TP", "temperature",                  "diagnostics", 2, 0, 0xFFFF, 0, ro, Unit::none, false, false},
    // Actions
    {"AC", "apply changes",                "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"WR", "write",                        "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"RE", "restore defaults",             "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"FR", "software reset",               "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"NR", "network reset",                "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"CN", "exit command mode",            "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"ND", "node discovery",               "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"DN", "destination node",             "actions", 0, 0, 0, 0, act, Unit::none, false, false},
    {"IS", "force sample",                 "actions", 0, 0, 0, 0, act, Unit::none, false, false},
}};
// clang-format on

// The words for values, where one says more than the number.
struct ValueWord {
    // Two characters and the terminator, spelled exactly as in the parameter table: a row whose
    // command is not there would never be matched.
    char command[3];
    // One byte, so words can be given only for values up to 0xFF. The comparison in meaning_of
    // widens it instead of narrowing the value, so 0x100 is not taken for 0.
    std::uint8_t value;
    const char* word;
};
// clang-format off
constexpr std::array<ValueWord, 47> words = {{
    {"AP", 0, "transparent"}, {"AP", 1, "API"}, {"AP", 2, "API with escapes"},
    {"BD", 0, "1200"}, {"BD", 1, "2400"}, {"BD", 2, "4800"}, {"BD", 3, "9600"},
    {"BD", 4, "19200"}, {"BD", 5, "38400"}, {"BD", 6, "57600"}, {"BD", 7, "115200"},
    {"BD", 8, "230400"}, {"BD", 9, "460800"}, {"BD", 10, "921600"},
    {"NB", 0, "no parity"}, {"NB", 1, "even parity"}, {"NB", 2, "odd parity"},
    {"NB", 3, "mark parity"},
    {"SB", 0, "one stop bit"}, {"SB", 1, "two stop bits"},
    {"SM", 0, "no sleep"}, {"SM", 1, "pin sleep"}, {"SM", 4, "cyclic sleep"},
    {"SM", 5, "cyclic sleep, pin wake"},
    {"CE", 0, "not a coordinator"}, {"CE", 1, "coordinator"},
    {"EE", 0, "off"}, {"EE", 1, "on"},
    {"JV", 0, "off"}, {"JV", 1, "on"},
    {"PL", 0, "lowest"}, {"PL", 1, "low"}, {"PL", 2, "medium"}, {"PL", 3, "high"},
    {"PL", 4, "highest"},
    {"ZS", 0, "Zigbee stack profile 0"}, {"ZS", 1, "Zigbee"}, {"ZS", 2, "Zigbee PRO"},
    {"AI", 0x00, "joined"}, {"AI", 0x21, "no PAN found"}, {"AI", 0x22, "no valid PAN"},
    {"AI", 0x23, "joining not allowed"}, {"AI", 0xFF, "scanning"},
    {"NJ", 0xFF, "always open"}, {"NJ", 0, "closed"},
    {"AR", 0xFF, "off"}, {"D7", 1, "CTS flow control"},
}};
// clang-format on

// A number in its unit: value times scale, printed by format (with the
// tenths as a second number where tenths says so).
struct UnitForm {
    Unit unit;
    // Turns the radio's steps into the printed unit: SP counts steps of 10 ms, so 0x20 is 32 steps
    // and reads "320 ms".
    unsigned scale;
    // Is given two unsigned long long arguments whichever form it is, so a conversion must be
    // %llu. A form with one conversion leaves the second argument unused, which printf allows.
    const char* format;
    // Splits the value into whole units and one decimal without floating point: NT at 0x3C is 60
    // tenths of a second and reads "6.0 s".
    bool tenths;
};
// Unit::none has no row, so a parameter without a unit finds no form and keeps its empty text.
// ms100 has a scale of 1 because 100 ms is already the tenth of a second that its format prints. A
// new Unit needs a row here to be shown.
constexpr std::array<UnitForm, 6> unit_forms = {{
    {Unit::ms, 1, "%llu ms", false},
    {Unit::ms10, 10, "%llu ms", false},
    {Unit::ms100, 1, "%llu.%llu s", true},
    {Unit::s, 1, "%llu s", false},
    {Unit::minus_dbm, 1, "-%llu dBm", false},
    {Unit::mv, 1, "%llu mV", false},
}};

// a is a two-character command from a table, b may be a string of any length. The comparison stops
// at the first difference, so an empty or one-letter b is not read past its terminator, and the
// test of b[2] turns away a longer word such as "NIX".
bool same(const char* a, const char* b) {
    return a[0] == b[0] && a[1] == b[1] && b[2] == '\0';
}

} // namespace

// The bound for at_parameter: valid indexes run from 0 to one less than this.
std::size_t at_parameter_count() {
    return table.size();
}

// The index is not checked, so it must be below at_parameter_count(). The reference is to constant
// static data and stays valid for the whole run.
const AtParameter& at_parameter(std::size_t index) {
    return table[index];
}

// Searches the rows in order and tells upper from lower case: "NI" is found, "ni" gives null. The
// pointer is into the table itself, so the caller must not free it.
const AtParameter* find_at_parameter(const char* command) {
    for (const AtParameter& p : table) {
        if (same(p.command, command)) {
            return &p;
        }
    }
    return nullptr;
}

// A word wins over a unit where a parameter has both: NJ at 0xFF reads "always open", while 0x40
// has no word and reads "64 s". A value outside the row's range is put into words like any other.
void meaning_of(const AtParameter& p, std::uint64_t value, char* out, std::size_t room) {
    // Without room not even the terminator can be written, so out is left untouched; from here on
    // it always holds a terminated text.
    if (room == 0) {
        return;
    }
    *out = '\0';
    for (const ValueWord& w : words) {
        if (same(w.command, p.command) && w.value == value) {
            // snprintf cuts a word that is too long for room and still terminates it; the caller
            // is not told.
            std::snprintf(out, room, "%s", w.word);
            // Leaving here keeps the unit loop from writing over the word.
            return;
        }
    }
    // Each unit has at most one row, so at most one form is written although the loop runs to its
    // end.
    for (const UnitForm& form : unit_forms) {
        if (form.unit == p.unit) {
            // Widened before the multiplication: the widest rows with a scale of 10 have two
            // bytes, so a value within them reaches 655350 at most.
            const auto v = static_cast<unsigned long long>(value) * form.scale;
            // RP at 0x28 gives v = 40, split into 4 and 0 for "4.0 s". DB at 0x28 is printed whole
            // behind the format's own minus sign, "-40 dBm", since the radio reports only the
            // magnitude.
            std::snprintf(out, room, form.format, form.tenths ? v / 10 : v, v % 10);
        }
    }
}
