#include "capture.h"

#include <gtest/gtest.h>

#include <cstdio>

void capture_begin() {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

std::string capture_end() {
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}
