// The trust centre's key table and the Register Joining Device frame (0x24),
// answered by Register Device Status (0xA4), as the XBee 3 Zigbee user guide
// gives both. Keys are kept by address only: joining checks no key here.
#include "world.h"

#include "radio.h"
#include "timing.h"

#include <algorithm>
#include <array>

namespace xbee_sim {

namespace {

// 0xA4 statuses.
constexpr std::uint8_t registered = 0x00;
constexpr std::uint8_t key_too_long = 0x01;
constexpr std::uint8_t address_not_in_table = 0xB1;
constexpr std::uint8_t key_invalid = 0xB2;
constexpr std::uint8_t address_invalid = 0xB3;
constexpr std::uint8_t table_full = 0xB4;

constexpr std::size_t key_table_size = 16; // the guide gives none; chosen
constexpr std::size_t longest_key = 16;
constexpr std::uint64_t wildcard64 = ~std::uint64_t{0};
constexpr std::uint64_t centralized = 0x02; // EO: a centralized trust centre

// Install codes of 6, 8, 12 or 16 bytes and their CRC-16 (ZigBee 3.0 install
// codes: x^16 + x^12 + x^5 + 1, reflected, 0xFFFF in and out), low byte first.
constexpr std::array<std::size_t, 4> install_code_sizes = {6, 8, 12, 16};

std::uint16_t install_code_crc(const Bytes& code, std::size_t size) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= code[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0x8408)
                                 : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return static_cast<std::uint16_t>(crc ^ 0xFFFF);
}

bool reserved_key(const Bytes& key) {
    return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0x00; }) ||
           std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == 0xFF; });
}

std::uint8_t key_status(std::uint8_t options, const Bytes& key) {
    if (options == 0x00) {
        return key.size() > longest_key ? key_too_long
               : reserved_key(key)      ? key_invalid
                                        : registered;
    }
    if (options != 0x01) {
        return key_invalid;
    }
    if (key.size() > longest_key + 2) {
        return key_too_long;
    }
    const std::size_t size = key.size() - std::min<std::size_t>(key.size(), 2);
    const bool sized = std::find(install_code_sizes.begin(), install_code_sizes.end(), size) !=
                       install_code_sizes.end();
    if (!sized || install_code_crc(key, size) != (key[size] | key[size + 1] << 8)) {
        return key_invalid;
    }
    return registered;
}

} // namespace

void World::register_device(const Bytes& f, std::uint64_t t_us) {
    if (f.size() < 13) {
        return;
    }
    const std::uint8_t id = f[1];
    const std::uint64_t address = get_be(f, 2, 8);
    const std::uint8_t options = f[12];
    const Bytes key(f.begin() + 13, f.end());
    const Node& centre = nodes_[coordinator_index];
    // Entries of a centralized trust centre last KT seconds.
    keys_.erase(
        std::remove_if(keys_.begin(), keys_.end(),
                       [t_us](const KeyEntry& k) { return k.expires != 0 && k.expires <= t_us; }),
        keys_.end());
    const auto entry = std::find_if(keys_.begin(), keys_.end(),
                                    [address](const KeyEntry& k) { return k.address == address; });
    const bool is_centralized = (centre.reg.at("EO") & centralized) != 0;
    std::uint8_t status = registered;
    if (address == 0 || (address == wildcard64 && options != 0x01)) {
        status = address_invalid;
    } else if (key.empty()) {
        // A null key removes an entry of a distributed trust centre.
        if (is_centralized) {
            status = key_invalid;
        } else if (entry == keys_.end()) {
            status = address_not_in_table;
        } else {
            keys_.erase(entry);
        }
    } else if ((status = key_status(options, key)) == registered) {
        const std::uint64_t expires = is_centralized ? t_us + us(centre.reg.at("KT") * 1000) : 0;
        if (entry != keys_.end()) {
            entry->expires = expires;
        } else if (keys_.size() >= key_table_size) {
            status = table_full;
        } else {
            keys_.push_back({address, expires});
        }
    }
    if (id != 0) {
        emit_(t_us + us(timing::local_answer), {0xA4, id, status});
    }
}

} // namespace xbee_sim
