// Drops one file on an X11 window the way a file manager does, through the XDND
// protocol: enter, position, drop, hand over the file's URI when the window asks
// for it, and wait until it says it is finished.
// Usage: xdnd_drop WINDOW-ID X Y FILE-URI [HOLD-MS]   (X, Y inside the window;
// HOLD-MS: how long the file hovers over the window before it is let go)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <time.h>

namespace {

struct Atoms {
    Atom enter, position, status, drop, finished, selection, actionCopy, uriList;
};

void sendMessage(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = l0;
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// Hands the URI list to a window that asks for the selection.
void answerSelection(Display* display, const XSelectionRequestEvent& request, const Atoms& atoms,
                     const std::string& uris) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    if (request.target == atoms.uriList && request.property != None) {
        XChangeProperty(display, request.requestor, request.property, atoms.uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
        reply.xselection.property = request.property;
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: xdnd_drop WINDOW-ID X Y FILE-URI [HOLD-MS]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xdnd_drop: no X display\n");
        return 1;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const std::string uris = std::string(argv[4]) + "\r\n";
    const long holdMs = argc == 6 ? std::atol(argv[5]) : 0;
    const Atoms atoms{
        XInternAtom(display, "XdndEnter", False),      XInternAtom(display, "XdndPosition", False),
        XInternAtom(display, "XdndStatus", False),     XInternAtom(display, "XdndDrop", False),
        XInternAtom(display, "XdndFinished", False),   XInternAtom(display, "XdndSelection", False),
        XInternAtom(display, "XdndActionCopy", False), XInternAtom(display, "text/uri-list", False)};

    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), std::atoi(argv[2]), std::atoi(argv[3]),
                          &rootX, &rootY, &child);
    constexpr long kVersion = 5;
    sendMessage(display, target, atoms.enter, static_cast<long>(source), kVersion << 24,
                static_cast<long>(atoms.uriList), None, None);
    sendMessage(display, target, atoms.position, static_cast<long>(source), 0, (rootX << 16) | rootY,
                CurrentTime, static_cast<long>(atoms.actionCopy));

    // The window may be slow to answer on a loaded machine; the hold comes on top.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool dropped = false;
    while (std::chrono::steady_clock::now() < until) {
        if (XPending(display) == 0) {
            struct timespec nap {
                0, 5000000
            };
            nanosleep(&nap, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionRequest) {
            answerSelection(display, event.xselectionrequest, atoms, uris);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.status && !dropped) {
            if ((event.xclient.data.l[1] & 1) == 0) {
                std::fprintf(stderr, "xdnd_drop: the window refuses the drop\n");
                return 1;
            }
            struct timespec hold {
                holdMs / 1000, (holdMs % 1000) * 1000000
            };
            nanosleep(&hold, nullptr);
            until += std::chrono::milliseconds(holdMs);
            sendMessage(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            XCloseDisplay(display);
            return 0;
        }
    }
    std::fprintf(stderr, "xdnd_drop: no answer from the window\n");
    return 1;
}
