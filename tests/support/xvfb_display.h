// A virtual X display of the test's own, and keys typed on it through the XTEST extension
// (the X libraries are opened at run time: the machine has them, not their headers).
#pragma once

#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Xvfb on a display number it picks itself, for as long as the process runs; it does not
// reset between clients, so a client that comes after another never finds it restarting.
class XvfbDisplay {
  public:
    XvfbDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty()) name_ = ":" + number;
    }
    ~XvfbDisplay() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// The display the test process shares between its tests, started on first use.
inline const XvfbDisplay& test_display() {
    static XvfbDisplay display;
    return display;
}

// Types keys on a display: the first top-level window that appears gets the pointer, and
// with it the keyboard (X starts with the focus following the pointer).
class XKeyboard {
  public:
    explicit XKeyboard(const std::string& display) {
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        xtst_ = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11_ || !xtst_) return;
        open_ = reinterpret_cast<void* (*)(const char*)>(dlsym(x11_, "XOpenDisplay"));
        close_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XCloseDisplay"));
        flush_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFlush"));
        root_ = reinterpret_cast<unsigned long (*)(void*)>(dlsym(x11_, "XDefaultRootWindow"));
        tree_ = reinterpret_cast<int (*)(void*, unsigned long, unsigned long*, unsigned long*,
                                         unsigned long**, unsigned*)>(dlsym(x11_, "XQueryTree"));
        free_ = reinterpret_cast<int (*)(void*)>(dlsym(x11_, "XFree"));
        keysym_ = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(x11_, "XStringToKeysym"));
        keycode_ = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(
            dlsym(x11_, "XKeysymToKeycode"));
        key_ = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeKeyEvent"));
        motion_ = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst_, "XTestFakeMotionEvent"));
        if (open_ && close_ && flush_ && root_ && tree_ && free_ && keysym_ && keycode_ && key_ &&
            motion_)
            display_ = open_(display.c_str());
    }
    ~XKeyboard() {
        if (display_) close_(display_);
        if (xtst_) dlclose(xtst_);
        if (x11_) dlclose(x11_);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool ready() const { return display_ != nullptr; }

    // Waits up to the time for a top-level window and puts the pointer at the centre of the
    // screen, over it.
    bool wait_for_window(int seconds) {
        for (int waited = 0; waited < seconds * 50; ++waited) {
            unsigned long root_out = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            tree_(display_, root_(display_), &root_out, &parent, &children, &count);
            if (children) free_(children);
            if (count > 0) {
                motion_(display_, 0, 640, 512, 0);
                flush_(display_);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // A press and release of the key named as X names it ("Insert").
    void tap(const char* name) {
        const unsigned code = keycode_(display_, keysym_(name));
        key_(display_, code, 1, 0);
        key_(display_, code, 0, 0);
        flush_(display_);
    }

  private:
    void* x11_ = nullptr;
    void* xtst_ = nullptr;
    void* display_ = nullptr;
    void* (*open_)(const char*) = nullptr;
    int (*close_)(void*) = nullptr;
    int (*flush_)(void*) = nullptr;
    unsigned long (*root_)(void*) = nullptr;
    int (*tree_)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**,
                 unsigned*) = nullptr;
    int (*free_)(void*) = nullptr;
    unsigned long (*keysym_)(const char*) = nullptr;
    unsigned char (*keycode_)(void*, unsigned long) = nullptr;
    int (*key_)(void*, unsigned, int, unsigned long) = nullptr;
    int (*motion_)(void*, int, int, int, unsigned long) = nullptr;
};
