// Asks a top-level window to close as a window manager's close button does: a
// WM_DELETE_WINDOW client message. Xvfb runs no window manager, and xdotool cannot send it.
//   e2e_program_close_helper WINDOW-ID
#include <X11/Xlib.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// Reports the outcome as the exit status: 2 for a wrong argument count, 1 when the library, one of
// its five functions, the display or the send fails, else 0. A 0 says the event was sent, not that
// the window has closed.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
        return 2;
    }
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) {
        std::fprintf(stderr, "%s: no libX11: %s\n", argv[0], dlerror());
        return 1;
    }
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto atom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto send = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(
        dlsym(x11, "XSendEvent"));
    auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XFlush"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    if (!open || !atom || !send || !flush || !close) return 1;
    Display* display = open(nullptr);
    if (!display) {
        std::fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    // Base 0 takes the ID in decimal or as 0x hex, so 0x20 and 32 name the same window; text that
    // is no number gives 0.
    Window window = std::strtoul(argv[1], nullptr, 0);
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With NoEventMask the event goes to the client that created the window, whatever events it
    // selected.
    Status ok = send(display, window, False, NoEventMask, &event);
    flush(display);
    close(display);
    return ok ? 0 : 1;
}
