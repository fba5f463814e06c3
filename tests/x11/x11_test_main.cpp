// The window tests on a real X server. Before the first test the program starts
// an X server of its own (Xvfb, on a display number the server picks as free),
// gives itself a fresh home folder (nothing of the machine's user is read or
// written), and makes the application on that server's display; after the last
// test it stops the server and removes the home folder. Listing the tests
// starts nothing.
#include <QApplication>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "x11/x11_session.h"

#ifndef VELQUOR_XVFB
#define VELQUOR_XVFB "Xvfb"
#endif

namespace {

// Reads what the server writes on the display pipe up to its newline, waiting at
// most `seconds`. Empty when it ends or times out first.
std::string readLine(int fd, int seconds) {
    std::string line;
    pollfd ready{fd, POLLIN, 0};
    while (::poll(&ready, 1, seconds * 1000) > 0) {
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return {};
        if (c == '\n') return line;
        line.push_back(c);
    }
    return {};
}

class XServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        startServer();
        ASSERT_FALSE(x11::session().display.empty()) << "the X server (" VELQUOR_XVFB
                                                        ") did not start; tools/install-deps installs it";
        makeHome();
        ASSERT_FALSE(x11::session().home.empty()) << "no home folder could be made";
        ::setenv("DISPLAY", x11::session().display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }

    void TearDown() override {
        app_.reset();
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            int status = 0;
            ::waitpid(server_, &status, 0);
            server_ = -1;
        }
        std::error_code ec;
        if (!home_.empty()) std::filesystem::remove_all(home_, ec);
    }

private:
    void startServer() {
        int pipeFds[2];
        if (::pipe(pipeFds) != 0) return;
        const std::string fd = std::to_string(pipeFds[1]);
        // Everything the child needs is made before the fork.
        std::vector<std::string> args = {VELQUOR_XVFB, "-displayfd", fd, "-screen", "0", "1280x1024x24",
                                         "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        server_ = ::fork();
        if (server_ == 0) {
#ifdef __linux__
            // The server goes with this program, also when it is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
            ::close(pipeFds[0]);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(pipeFds[1]);
        if (server_ > 0) {
            const std::string number = readLine(pipeFds[0], 20);
            if (!number.empty()) x11::session().display = ":" + number;
        }
        ::close(pipeFds[0]);
    }

    // A home folder of this run, with a private runtime folder, as a fresh user has.
    void makeHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velquor-x11-home-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return;
        home_ = pattern;
        const std::filesystem::path runtime = home_ / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("HOME", home_.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        x11::session().home = home_;
    }

    pid_t server_ = -1;
    std::filesystem::path home_;
    int argc_ = 1;
    char name_[16] = "velquor-x11";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

}  // namespace

namespace x11 {

Session& session() {
    static Session s;
    return s;
}

}  // namespace x11

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new XServerEnvironment);
    return RUN_ALL_TESTS();
}
