#include "platform_rig.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <pthread.h>

const PlatformRig rig = {
    [] {
        open("/nonexistent/xbee-console", O_RDONLY);
        return static_cast<std::uint32_t>(ENOENT);
    },
    // To the sleeping thread itself: any other could take a process signal.
    [](std::uint32_t after_ms) {
        const pthread_t sleeper = pthread_self();
        std::thread([sleeper, after_ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(after_ms));
            pthread_kill(sleeper, SIGTERM);
        }).detach();
        return SIGTERM;
    },
};
