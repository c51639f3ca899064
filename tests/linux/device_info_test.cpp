// What FT_GetDeviceInfo tells about the adapter, from its USB attributes.
#include "fake_system.h"
#include "linux_adapter.h"
#include "named.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TypeCase {
    std::uint16_t product;
    std::uint16_t release;
    bool has_serial;
    FT_DEVICE type;
};

void PrintTo(const TypeCase& c, std::ostream* os) {
    *os << std::hex << "product " << c.product << " release " << c.release
        << (c.has_serial ? "" : " without serial");
}

const TypeCase type_cases[] = {
    {0x6001, 0x0200, true, FT_DEVICE_AM},
    {0x6001, 0x0200, false, FT_DEVICE_BM}, // FT232B without a serial number
    {0x6001, 0x0400, true, FT_DEVICE_BM},
    {0x6010, 0x0500, true, FT_DEVICE_2232C},
    {0x6001, 0x0600, true, FT_DEVICE_232R},
    {0x6001, 0x0600, false, FT_DEVICE_232R},
    {0x6010, 0x0700, true, FT_DEVICE_2232H},
    {0x6011, 0x0800, true, FT_DEVICE_4232H},
    {0x6014, 0x0900, true, FT_DEVICE_232H},
    {0x6015, 0x1000, true, FT_DEVICE_X_SERIES},
    // An unfamiliar release: a product ID of one family still names it.
    {0x6015, 0x1234, true, FT_DEVICE_X_SERIES},
    {0x6014, 0x0000, true, FT_DEVICE_232H},
    // A product ID shared by several families does not.
    {0x6001, 0x0300, true, FT_DEVICE_UNKNOWN},
    {0x6010, 0x2800, true, FT_DEVICE_UNKNOWN},
};

class TypeCode : public testing::TestWithParam<TypeCase> {};

TEST_P(TypeCode, FollowsProductAndRelease) {
    const TypeCase& c = GetParam();
    EXPECT_EQ(c.type, d2xx_linux::type_code(c.product, c.release, c.has_serial))
        << std::hex << "product " << c.product << " release " << c.release;
}

INSTANTIATE_TEST_SUITE_P(Chips, TypeCode, testing::ValuesIn(type_cases));

struct Info {
    FT_STATUS status;
    FT_DEVICE type;
    std::uint32_t id;
    char serial[16 + 1];
    char description[64 + 1];
};

// Buffers of exactly the documented sizes, with a guard byte behind each.
Info device_info(const UsbSerial& port) {
    FakeSystem system;
    Pty pty;
    system.add(port, pty.slave());
    FT_HANDLE handle = nullptr;
    EXPECT_EQ(FT_OK, FT_Open(0, &handle));
    Info info{};
    std::memset(info.serial, '#', sizeof info.serial);
    std::memset(info.description, '#', sizeof info.description);
    info.status =
        FT_GetDeviceInfo(handle, &info.type, &info.id, info.serial, info.description, nullptr);
    FT_Close(handle);
    return info;
}

TEST(LinuxDeviceInfo, GivesTypeIdSerialAndProductString) {
    UsbSerial port;
    port.product = "6015";
    port.release = "1000";
    port.serial = "DN01ABCD";
    port.description = "FT230X Basic UART";
    const Info info = device_info(port);
    ASSERT_EQ(FT_OK, info.status);
    EXPECT_EQ(FT_DEVICE_X_SERIES, info.type);
    EXPECT_EQ(0x04036015u, info.id);
    EXPECT_STREQ("DN01ABCD", info.serial);
    EXPECT_STREQ("FT230X Basic UART", info.description);
}

TEST(LinuxDeviceInfo, IdOfAnotherVendorsFtdiChip) {
    UsbSerial port;
    port.vendor = "1b4f";
    port.product = "0f98";
    EXPECT_EQ(0x1B4F0F98u, device_info(port).id);
}

TEST(LinuxDeviceInfo, WithoutSerialNumberTheSerialIsEmpty) {
    UsbSerial port;
    port.serial.reset();
    port.release = "0200";
    const Info info = device_info(port);
    EXPECT_STREQ("", info.serial);
    EXPECT_EQ(FT_DEVICE_BM, info.type);
}

struct StringCase {
    std::size_t serial_length;
    std::size_t description_length;
};

void PrintTo(const StringCase& c, std::ostream* os) {
    *os << "serial " << c.serial_length << ", description " << c.description_length;
}

class BufferLimits : public testing::TestWithParam<StringCase> {};

TEST_P(BufferLimits, StringsAreCutToTheirBuffersAndTerminated) {
    const StringCase& c = GetParam();
    UsbSerial port;
    std::string serial;
    for (std::size_t i = 0; i < c.serial_length; ++i) {
        serial += static_cast<char>('A' + i % 26);
    }
    std::string description;
    for (std::size_t i = 0; i < c.description_length; ++i) {
        description += static_cast<char>('a' + i % 26);
    }
    port.serial = serial;
    port.description = description;
    const Info info = device_info(port);
    ASSERT_EQ(FT_OK, info.status);
    EXPECT_EQ(serial.substr(0, 15), std::string(info.serial));
    EXPECT_EQ(description.substr(0, 63), std::string(info.description));
    // Nothing written behind either buffer.
    EXPECT_EQ('#', info.serial[16]);
    EXPECT_EQ('#', info.description[64]);
}

INSTANTIATE_TEST_SUITE_P(Lengths, BufferLimits,
                         testing::Values(StringCase{15, 63}, StringCase{16, 64},
                                         StringCase{40, 200}, StringCase{0, 0}));

// A product attribute that is no small regular file: read without blocking
// and within a page, or not at all.
struct AttributeCase : Named<AttributeCase> {
    void (*make)(const std::string& path);
    std::string description;
};

const AttributeCase attribute_cases[] = {
    {"LinkToDevZero", [](const std::string& p) { ASSERT_EQ(0, symlink("/dev/zero", p.c_str())); },
     ""},
    {"Fifo", [](const std::string& p) { ASSERT_EQ(0, mkfifo(p.c_str(), 0600)); }, ""},
    {"Directory", [](const std::string& p) { ASSERT_EQ(0, mkdir(p.c_str(), 0700)); }, ""},
    {"OneLongLine",
     [](const std::string& p) { std::ofstream(p) << std::string(1 << 20, 'x') << '\n'; },
     std::string(63, 'x')},
};

class HostileAttribute : public testing::TestWithParam<AttributeCase> {};

TEST_P(HostileAttribute, EndsAtOnceWithWhatAProductStringCanBe) {
    FakeSystem system;
    Pty pty;
    const FakeSystem::Added added = system.add(UsbSerial{}, pty.slave());
    std::filesystem::remove(added.usb_device + "/product");
    GetParam().make(added.usb_device + "/product");
    FT_HANDLE handle = nullptr;
    ASSERT_EQ(FT_OK, FT_Open(0, &handle));
    FT_DEVICE type = 0;
    std::uint32_t id = 0;
    char serial[16];
    char description[64];
    EXPECT_EQ(FT_OK, FT_GetDeviceInfo(handle, &type, &id, serial, description, nullptr));
    EXPECT_EQ(GetParam().description, description);
    EXPECT_STREQ("A9ABCDEF", serial);
    FT_Close(handle);
}

INSTANTIATE_TEST_SUITE_P(Sysfs, HostileAttribute, testing::ValuesIn(attribute_cases),
                         AttributeCase::by_name);

TEST(LinuxDeviceInfo, HandleThatWasNotOpenedIsInvalid) {
    FT_DEVICE type = 0;
    std::uint32_t id = 0;
    char serial[16];
    char description[64];
    int not_a_handle = 0;
    EXPECT_EQ(FT_INVALID_HANDLE,
              FT_GetDeviceInfo(&not_a_handle, &type, &id, serial, description, nullptr));
    std::int32_t port = 0;
    EXPECT_EQ(FT_INVALID_HANDLE, FT_GetComPortNumber(nullptr, &port));
}

} // namespace
