// Line settings: the network hears whatever the host chose; and the chip's
// latency timer, which paces what the network hands back.
#include "platform.h"
#include "sim_adapter.h"

using d2xx_sim::adapter;
using d2xx_sim::is_open;

FT_STATUS D2XX_API FT_SetBaudRate(FT_HANDLE ftHandle, std::uint32_t dwBaudRate) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    // An FT232R divides 3 MHz by at least 1 and at most 16384.
    if (dwBaudRate < 183 || dwBaudRate > 3000000) {
        return FT_INVALID_BAUD_RATE;
    }
    adapter().line.baud = dwBaudRate;
    adapter().network.set_line(adapter().line, platform_clock_ms());
    return FT_OK;
}

FT_STATUS D2XX_API FT_SetDataCharacteristics(FT_HANDLE ftHandle, std::uint8_t uWordLength,
                                             std::uint8_t uStopBits, std::uint8_t uParity) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (!ft_known_data_characteristics(uWordLength, uStopBits, uParity)) {
        return FT_INVALID_PARAMETER;
    }
    xbee_sim::LineSettings& line = adapter().line;
    line.data_bits = uWordLength;
    line.stop_bits = uStopBits;
    line.parity = uParity;
    adapter().network.set_line(line, platform_clock_ms());
    return FT_OK;
}

FT_STATUS D2XX_API FT_SetTimeouts(FT_HANDLE ftHandle, std::uint32_t dwReadTimeout,
                                  std::uint32_t dwWriteTimeout) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    adapter().read_timeout = dwReadTimeout;
    adapter().write_timeout = dwWriteTimeout;
    return FT_OK;
}

FT_STATUS D2XX_API FT_SetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t ucLatency) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    // The FT232R takes no less.
    if (ucLatency < d2xx_latency_least) {
        return FT_INVALID_PARAMETER;
    }
    adapter().network.set_latency(ucLatency, platform_clock_ms());
    return FT_OK;
}

FT_STATUS D2XX_API FT_GetLatencyTimer(FT_HANDLE ftHandle, std::uint8_t* pucLatency) {
    if (!is_open(ftHandle)) {
        return FT_INVALID_HANDLE;
    }
    if (pucLatency == nullptr) {
        return FT_INVALID_PARAMETER;
    }
    *pucLatency = static_cast<std::uint8_t>(adapter().network.latency());
    return FT_OK;
}
