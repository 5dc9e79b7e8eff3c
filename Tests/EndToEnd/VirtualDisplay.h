#pragma once
// A virtual X server (Xvfb) for the window tests: started on a free display number, stopped when the
// object goes. Unavailable (with the reason) when Xvfb is not installed or does not come up; the
// tests then skip with that message.
#include <chrono>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "Tests/Support/TestChildProcess.h"

namespace E2E
{
class VirtualDisplay
{
public:
    explicit VirtualDisplay(const std::string& screen = "1280x1024x24")
    {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string xvfb;
        for (const char* path : candidates)
            if (access(path, X_OK) == 0)
                xvfb = path;
        if (xvfb.empty())
        {
            m_Reason = "Xvfb is not installed (scripts/install-deps.sh installs it)";
            return;
        }
        // A display number no other server holds: the lock file names the holder.
        for (int number = 90 + getpid() % 300; number < 1000; ++number)
            if (!std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            {
                m_Number = number;
                break;
            }
        const std::string display = ":" + std::to_string(m_Number);
        const pid_t testProcess = getpid();
        m_Pid = fork();
        if (m_Pid == 0)
        {
            TestSupport::EndWithTheTestProcess(testProcess);
            // The server's chatter would mix with the test's output.
            std::freopen("/dev/null", "w", stdout);
            std::freopen("/dev/null", "w", stderr);
            execl(xvfb.c_str(), "Xvfb", display.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(m_Number);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            int status = 0;
            if (waitpid(m_Pid, &status, WNOHANG) == m_Pid)
            {
                m_Pid = -1;
                m_Reason = "Xvfb " + display + " stopped at start-up";
                return;
            }
            if (std::filesystem::exists(socket))
            {
                m_Display = display;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_Reason = "Xvfb " + display + " did not come up";
    }

    ~VirtualDisplay()
    {
        if (m_Pid > 0)
        {
            kill(m_Pid, SIGTERM);
            waitpid(m_Pid, nullptr, 0);
        }
    }

    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool Available() const { return !m_Display.empty(); }
    const std::string& Display() const { return m_Display; }
    const std::string& Reason() const { return m_Reason; }

private:
    pid_t m_Pid = -1;
    int m_Number = 0;
    std::string m_Display;
    std::string m_Reason;
};

// A person at the virtual display's keyboard: presses exactly the key it is given through the X
// test extension (xdotool adds the modifiers it thinks a key needs, so its Right Shift comes with a
// Left Shift), and closes a window the way a window manager's close button does. The X libraries
// are opened at run time: the tests build without their headers.
class VirtualKeyboard
{
public:
    explicit VirtualKeyboard(const std::string& display)
    {
        m_X = dlopen("libX11.so.6", RTLD_NOW);
        m_Test = dlopen("libXtst.so.6", RTLD_NOW);
        if (!m_X || !m_Test)
            return;
        m_Display = reinterpret_cast<void* (*)(const char*)>(dlsym(m_X, "XOpenDisplay"))(display.c_str());
    }
    ~VirtualKeyboard()
    {
        if (m_Display)
            reinterpret_cast<int (*)(void*)>(dlsym(m_X, "XCloseDisplay"))(m_Display);
        if (m_Test)
            dlclose(m_Test);
        if (m_X)
            dlclose(m_X);
    }
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    bool Available() const { return m_Display != nullptr; }

    // `keysym` as X names it ("Shift_R").
    bool Key(const char* keysym, bool down)
    {
        if (!m_Display)
            return false;
        const unsigned long sym = reinterpret_cast<unsigned long (*)(const char*)>(dlsym(m_X, "XStringToKeysym"))(keysym);
        const unsigned code =
            reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(m_X, "XKeysymToKeycode"))(m_Display, sym);
        auto fake = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(m_Test, "XTestFakeKeyEvent"));
        if (code == 0 || !fake || !fake(m_Display, code, down ? 1 : 0, 0))
            return false;
        Flush();
        return true;
    }

    // The first mouse button pressed (or released) at a point of the screen. A click's press and
    // release are given apart, by a caller that knows when the game has seen the press: events sent
    // together may reach the game in one frame.
    bool Button(int x, int y, bool down)
    {
        if (!m_Display)
            return false;
        auto motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(m_Test, "XTestFakeMotionEvent"));
        auto button = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(m_Test, "XTestFakeButtonEvent"));
        if (!motion || !button || !motion(m_Display, -1, x, y, 0))
            return false;
        Flush();
        const bool ok = button(m_Display, 1, down ? 1 : 0, 0) != 0;
        Flush();
        return ok;
    }

    // Places the window and gives it a size, as a person dragging its frame does.
    void MoveResize(unsigned long window, int x, int y, int width, int height)
    {
        if (!m_Display || window == 0)
            return;
        reinterpret_cast<int (*)(void*, unsigned long, int, int, unsigned, unsigned)>(dlsym(m_X, "XMoveResizeWindow"))(
            m_Display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
        Flush();
    }

    // The colour shown at a point of the window, 0xRRGGBB; -1 when it cannot be read.
    long PixelAt(unsigned long window, int x, int y)
    {
        if (!m_Display || window == 0)
            return -1;
        auto getImage = reinterpret_cast<void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)>(
            dlsym(m_X, "XGetImage"));
        void* image = getImage(m_Display, window, x, y, 1, 1, ~0ul, 2 /* ZPixmap */);
        if (!image)
            return -1;
        const unsigned long pixel =
            reinterpret_cast<unsigned long (*)(void*, int, int)>(dlsym(m_X, "XGetPixel"))(image, 0, 0);
        reinterpret_cast<int (*)(void*)>(dlsym(m_X, "XDestroyImage"))(image);
        return static_cast<long>(pixel & 0xFFFFFF);
    }

    // The window's picture, row by row from the top, 0xRRGGBB; empty when it cannot be read.
    std::vector<long> Picture(unsigned long window, int width, int height)
    {
        std::vector<long> pixels;
        if (!m_Display || window == 0)
            return pixels;
        auto getImage = reinterpret_cast<void* (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int)>(
            dlsym(m_X, "XGetImage"));
        void* image = getImage(m_Display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), ~0ul,
                               2 /* ZPixmap */);
        if (!image)
            return pixels;
        auto getPixel = reinterpret_cast<unsigned long (*)(void*, int, int)>(dlsym(m_X, "XGetPixel"));
        pixels.resize(static_cast<size_t>(width) * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[static_cast<size_t>(y) * width + x] = static_cast<long>(getPixel(image, x, y) & 0xFFFFFF);
        reinterpret_cast<int (*)(void*)>(dlsym(m_X, "XDestroyImage"))(image);
        return pixels;
    }

    // Gives the window the keyboard focus, or (window 0) takes it from every window, as clicking
    // another program's window does.
    void Focus(unsigned long window)
    {
        if (!m_Display)
            return;
        // RevertToParent, CurrentTime; focus None when no window.
        reinterpret_cast<int (*)(void*, unsigned long, int, unsigned long)>(dlsym(m_X, "XSetInputFocus"))(m_Display, window,
                                                                                                        2, 0);
        Flush();
    }

    // Minimises (unmaps) the window and restores (maps) it again, as a window manager does.
    void Minimise(unsigned long window, bool minimised)
    {
        if (!m_Display || window == 0)
            return;
        reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(m_X, minimised ? "XUnmapWindow" : "XMapWindow"))(m_Display,
                                                                                                               window);
        Flush();
    }

    // The first top-level window of the display (the player's, on a display of its own); 0 for none.
    unsigned long FirstWindow()
    {
        if (!m_Display)
            return 0;
        const unsigned long root = reinterpret_cast<unsigned long (*)(void*)>(dlsym(m_X, "XDefaultRootWindow"))(m_Display);
        unsigned long rootOut = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        auto query = reinterpret_cast<int (*)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*)>(
            dlsym(m_X, "XQueryTree"));
        if (!query(m_Display, root, &rootOut, &parent, &children, &count))
            return 0;
        const unsigned long window = count > 0 ? children[count - 1] : 0;
        if (children)
            reinterpret_cast<int (*)(void*)>(dlsym(m_X, "XFree"))(children);
        return window;
    }

    // WM_DELETE_WINDOW, as the close button of a window manager sends it.
    bool Close(unsigned long window)
    {
        if (!m_Display || window == 0)
            return false;
        auto atom = reinterpret_cast<unsigned long (*)(void*, const char*, int)>(dlsym(m_X, "XInternAtom"));
        // XClientMessageEvent on a 64-bit system, inside the 192 bytes of an XEvent.
        struct ClientMessage
        {
            int type;
            unsigned long serial;
            int sendEvent;
            void* display;
            unsigned long window;
            unsigned long messageType;
            int format;
            long data[5];
        };
        alignas(16) unsigned char event[192] = {};
        ClientMessage message = {};
        message.type = 33;  // ClientMessage
        message.sendEvent = 1;
        message.display = m_Display;
        message.window = window;
        message.messageType = atom(m_Display, "WM_PROTOCOLS", 0);
        message.format = 32;
        message.data[0] = static_cast<long>(atom(m_Display, "WM_DELETE_WINDOW", 0));
        std::memcpy(event, &message, sizeof message);
        auto send = reinterpret_cast<int (*)(void*, unsigned long, int, long, void*)>(dlsym(m_X, "XSendEvent"));
        if (!send(m_Display, window, 0, 0, event))
            return false;
        Flush();
        return true;
    }

private:
    void Flush() { reinterpret_cast<int (*)(void*, int)>(dlsym(m_X, "XSync"))(m_Display, 0); }

    void* m_X = nullptr;
    void* m_Test = nullptr;
    void* m_Display = nullptr;
};
}
