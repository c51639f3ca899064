// The Linux back end as it was before it could block, for the side-by-side
// rows: linked ahead of d2xx_linux, this definition keeps its wait.cpp out,
// and the terminal asks the tty every 10 ms poll step.
#include "linux_adapter.h"

FT_STATUS d2xx_wait_for_receive(FT_HANDLE ftHandle, std::uint32_t) {
    return d2xx_linux::adapter_of(ftHandle) != nullptr ? FT_NOT_SUPPORTED : FT_INVALID_HANDLE;
}

FT_STATUS d2xx_wait_for_receive_or_input(FT_HANDLE ftHandle, std::uint32_t) {
    return d2xx_linux::adapter_of(ftHandle) != nullptr ? FT_NOT_SUPPORTED : FT_INVALID_HANDLE;
}
