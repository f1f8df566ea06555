/*
 * Keeps the single installed Platform in file-scope state: install() copies the services in,
 * uninstall() resets them, and current() aborts while none are installed.
 */
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {
Platform g_platform;
bool g_installed = false;
}  // namespace

Platform& current() {
    if (!g_installed) {
        std::fputs("platform: no platform installed\n", stderr);
        std::abort();
    }
    return g_platform;
}

bool isInstalled() { return g_installed; }

void install(const Platform& services) {
    g_platform = services;
    g_installed = true;
}

void uninstall() {
    g_platform = Platform{};
    g_installed = false;
}

}  // namespace platform
