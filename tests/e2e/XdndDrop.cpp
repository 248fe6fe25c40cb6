// Drops one file on a window as a file manager does, by the XDND protocol (version 5), for the
// end-to-end cases: no tool on the test machine drags files.
//   dxtest-e2e-drop WINDOW_ID FILE
// Ends with 0 once the window said it took the drop (XdndFinished, accepted), 1 when it refused or
// did not answer within ten seconds, 2 on a bad command line.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <ctime>

namespace {

// Plays the dragging side of a drop: it takes ownership of the XDND selection, tells the target
// window that a file has entered and where the pointer is, then answers events until the drop ends
// or time runs out. The target's status decides whether the drop message follows, and its
// selection request is answered with the file's URI. The selection must be owned before the target
// asks for the data, so that step comes first.
struct Atoms {
    explicit Atoms(Display* display)
        : aware(XInternAtom(display, "XdndAware", False)), enter(XInternAtom(display, "XdndEnter", False)),
          position(XInternAtom(display, "XdndPosition", False)), status(XInternAtom(display, "XdndStatus", False)),
          drop(XInternAtom(display, "XdndDrop", False)), finished(XInternAtom(display, "XdndFinished", False)),
          leave(XInternAtom(display, "XdndLeave", False)), selection(XInternAtom(display, "XdndSelection", False)),
          copy(XInternAtom(display, "XdndActionCopy", False)), uriList(XInternAtom(display, "text/uri-list", False))
    {
    }
    Atom aware, enter, position, status, drop, finished, leave, selection, copy, uriList;
};

// Format 32 means five values handed to Xlib as longs, of which 32 bits each are sent. An empty
// event mask delivers the event to the client that created the window. The flush puts it out at
// once, as the caller may end right after.
void Send(Display* display, Window target, Atom type, long l0, long l1, long l2, long l3, long l4)
{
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

// The file as a file URI, its bytes outside the unreserved ones %-escaped.
std::string FileUri(const std::filesystem::path& file)
{
    std::string uri = "file://";
    // Unsigned, because isalnum must not get a negative value and %02X has to yield two digits: ü
    // in UTF-8 becomes %C3%BC.
    for (const unsigned char c : std::filesystem::absolute(file).string()) {
        if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    // Lines of a text/uri-list end with CR LF, a single one too.
    return uri + "\r\n";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dxtest-e2e-drop WINDOW_ID FILE\n");
        return 2;
    }
    const Window target = std::strtoul(argv[1], nullptr, 0);
    const std::string uri = FileUri(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "dxtest-e2e-drop: no display\n");
        return 1;
    }
    const Atoms atoms(display);
    // Not mapped, so it stays unseen; it serves as the sender's id in the messages and as the
    // selection's owner.
    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atoms.selection, source, CurrentTime);

    // Over the window's middle, in root coordinates.
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, target, &attributes);
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, attributes.height / 2,
                          &rootX, &rootY, &child);

    // The protocol version stands in the top byte. The lowest bit stays 0, as the one type offered
    // fits into the message itself.
    Send(display, target, atoms.enter, static_cast<long>(source), 5L << 24, static_cast<long>(atoms.uriList), 0, 0);
    // x goes into the upper 16 bits and y into the lower: (400, 300) becomes 400 * 65536 + 300 =
    // 26214700.
    Send(display, target, atoms.position, static_cast<long>(source), 0, (rootX << 16) | rootY, CurrentTime,
         static_cast<long>(atoms.copy));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool dropped = false;
    while (std::chrono::steady_clock::now() < deadline) {
        // XNextEvent would block past the deadline, so the queue is asked first and the loop
        // sleeps 10 ms when it is empty.
        if (XPending(display) == 0) {
            struct timespec pause{0, 10'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event{};
        XNextEvent(display, &event);
        // A target may send its status more than once; dropped keeps a later one from causing a
        // second drop.
        if (event.type == ClientMessage && event.xclient.message_type == atoms.status && !dropped) {
            // Bit 0 says whether the target would take a drop here; if not, XdndLeave ends the
            // drag.
            if ((event.xclient.data.l[1] & 1) == 0) {
                Send(display, target, atoms.leave, static_cast<long>(source), 0, 0, 0, 0);
                std::fprintf(stderr, "dxtest-e2e-drop: the window does not take the file\n");
                return 1;
            }
            Send(display, target, atoms.drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
            dropped = true;
        } else if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // None tells the requestor that the conversion failed; it stays for targets other than
            // the URI list.
            reply.xselection.property = None;
            if (request.target == atoms.uriList) {
                // The data must be in the requestor's property before the notification goes out,
                // since that is its sign to read it.
                XChangeProperty(display, request.requestor, request.property, atoms.uriList, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
                reply.xselection.property = request.property;
            }
            XSendEvent(display, request.requestor, False, NoEventMask, &reply);
            XFlush(display);
        } else if (event.type == ClientMessage && event.xclient.message_type == atoms.finished) {
            const bool accepted = (event.xclient.data.l[1] & 1) != 0;
            if (!accepted)
                std::fprintf(stderr, "dxtest-e2e-drop: the window finished without taking the file\n");
            XCloseDisplay(display);
            return accepted ? 0 : 1;
        }
    }
    // Also reached when the drop was sent but XdndFinished did not come in time.
    std::fprintf(stderr, "dxtest-e2e-drop: no answer from the window within ten seconds\n");
    XCloseDisplay(display);
    return 1;
}
