#pragma once
// What the X11 test program set up before its tests (see x11_test_main.cpp).
#include <filesystem>
#include <string>

namespace x11 {

struct Session {
    std::string display;          // the X server's display, ":N"
    std::filesystem::path home;   // this run's home folder ($HOME)
};

Session& session();

}  // namespace x11
