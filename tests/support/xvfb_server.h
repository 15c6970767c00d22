// A private X server (Xvfb) on a free display number, with one screen of a
// chosen size, stopped at scope end.
#pragma once

#include <sys/types.h>

#include <string>

namespace system_test {

class XvfbServer {
public:
    // Starts `Xvfb -displayfd N -screen 0 WxHx24 -nolisten tcp` and waits
    // until it reports its display number; throws when it cannot start.
    XvfbServer(int width, int height);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // The display name for DISPLAY, such as ":3".
    const std::string& display() const { return display_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    pid_t pid_ = -1;
    std::string display_;
    int width_;
    int height_;
};

// One server of 1280 x 1024 shared by the tests of this run that need a
// display but no particular screen; started on first use, stopped at exit.
XvfbServer& shared_xvfb();

}  // namespace system_test
