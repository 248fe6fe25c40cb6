/*
 * Asks the X server for the pointer's place and the window's size, and sets up the program's end
 * when the connection breaks. The public functions first get the display and window through
 * X11Handles and fall back or do nothing without X11. A size mismatch goes back as an event, so
 * SDL's own record changes only once it processes that event.
 */
#include "backends/sdl/X11Window.h"

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>

#include "backends/sdl/StandardError.h"

namespace platform {

namespace {

bool X11Handles(SDL_Window* window, Display*& display, ::Window& xWindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xWindow = info.info.x11.window;
    return display != nullptr;
}

// Xlib's own handler would end the process here; this one only says what happened.
int ReportLostConnection(Display* /*display*/)
{
    WriteStandardError("the connection to the X server is lost");
    return 0;
}

void EndProgram(Display* /*display*/, void* endProgram)
{
    // This is the caller's own handler object, not a copy, so one set or changed later is the one
    // that runs; an empty one gives exit code 1.
    const DisplayLossHandler& end = *static_cast<DisplayLossHandler*>(endProgram);
    const int exitCode = end ? end() : 1;
    // _exit writes out no stdio buffers, so they are flushed first.
    std::fflush(nullptr);
    ::_exit(exitCode); // nothing that needs the connection may run any more
}

} // namespace

bool PointerInWindow(SDL_Window* window, int& x, int& y)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!X11Handles(window, display, xWindow)) {
        SDL_GetMouseState(&x, &y); // another driver: the newest motion's place is all there is
        return true;
    }
    ::Window root = 0;
    ::Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int buttons = 0;
    return XQueryPointer(display, xWindow, &root, &child, &rootX, &rootY, &x, &y, &buttons) != 0;
}

bool ReportRealSizeToSdl(SDL_Window* window)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!X11Handles(window, display, xWindow))
        return false;
    XWindowAttributes real{};
    if (XGetWindowAttributes(display, xWindow, &real) == 0)
        return false;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window, &width, &height);
    // Once SDL has caught up, repeated calls stop here and send nothing.
    if (real.width == width && real.height == height)
        return false;

    // A synthetic ConfigureNotify carries the position on the root window.
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    // Translates the window's own corner (0, 0), because real.x and real.y are relative to the
    // parent, which may be a window manager's frame.
    XTranslateCoordinates(display, xWindow, real.root, 0, 0, &rootX, &rootY, &child);
    XEvent event{};
    event.xconfigure.type = ConfigureNotify;
    event.xconfigure.display = display;
    event.xconfigure.event = xWindow;
    event.xconfigure.window = xWindow;
    event.xconfigure.x = rootX;
    event.xconfigure.y = rootY;
    event.xconfigure.width = real.width;
    event.xconfigure.height = real.height;
    event.xconfigure.border_width = real.border_width;
    event.xconfigure.above = None;
    event.xconfigure.override_redirect = real.override_redirect;
    XSendEvent(display, xWindow, False, StructureNotifyMask, &event);
    XFlush(display);
    return true;
}

void EndProgramOnLossOfConnection(SDL_Window* window, DisplayLossHandler& endProgram)
{
    Display* display = nullptr;
    ::Window xWindow = 0;
    if (!X11Handles(window, display, xWindow))
        return;
    // Xlib calls this handler first and the display's exit handler after it returns, so
    // ReportLostConnection must return for EndProgram to run.
    XSetIOErrorHandler(ReportLostConnection);
    XSetIOErrorExitHandler(display, EndProgram, &endProgram);
}

} // namespace platform
