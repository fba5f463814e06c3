// Program entry: start-up, the event loop until Quit, shut-down.
#include <QApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD) || defined(Q_OS_NETBSD) || defined(Q_OS_OPENBSD)
#define VELQUOR_CHECK_DISPLAY 1
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#endif

#include "app/app.h"
#include "platform/qt/qt_scheduler_driver.h"
#include "platform/qt/qt_ui.h"
#include "platform/ui.h"

namespace {

#ifdef VELQUOR_CHECK_DISPLAY
bool set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Whether a local X server listens for `display` (":0", "unix:1.0"); true for a
// display on another host, which only the toolkit can try.
bool localXServerAnswers(const std::string& display) {
    const auto colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix") return true;
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    // The abstract socket first, then the file.
    for (int abstract = 1; abstract >= 0; --abstract) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return true;  // cannot tell: let the toolkit try
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + abstract, path.data(), path.size());
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + abstract + path.size());
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
        ::close(fd);
        if (connected) return true;
    }
    return false;
}

// Empty when a window can be shown, else why not.
std::string whyNoDisplay() {
    if (set("QT_QPA_PLATFORM") || set("WAYLAND_DISPLAY")) return {};
    if (!set("DISPLAY"))
        return "neither DISPLAY nor WAYLAND_DISPLAY nor QT_QPA_PLATFORM is set; run it on a desktop, "
               "or under Xvfb with DISPLAY set";
    const std::string display = std::getenv("DISPLAY");
    if (!localXServerAnswers(display)) return "no X server answers on DISPLAY=" + display;
    return {};
}
#else
std::string whyNoDisplay() { return {}; }
#endif

}  // namespace

int main(int argc, char** argv) {
    if (const std::string why = whyNoDisplay(); !why.empty()) {
        std::fprintf(stderr, "No display available: %s.\n", why.c_str());
        return 1;
    }

    // The runtime, the ui over it, and the event loop driving the cooperative threads.
    QApplication runtime(argc, argv);
    platform::setUi(std::make_shared<platform::QtUi>());
    platform::installQtScheduler();

    App::startUp(runtime);
    const int code = runtime.exec();

    App::shutDown();
    platform::setUi(nullptr);
    return code;
}
