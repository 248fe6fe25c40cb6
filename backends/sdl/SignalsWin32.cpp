// Windows sends a window program no hang-up and no terminal signals: the end of the session comes
// to SDL's window as a close request already, and SDL's message box is a dialog of this process,
// with no helper process that could outlive it. Nothing is to be arranged.

#include "backends/sdl/Signals.h"

namespace platform {

HangUpAsCloseRequest::HangUpAsCloseRequest() = default;

HangUpAsCloseRequest::~HangUpAsCloseRequest() = default;

bool HangUpAsCloseRequest::Take()
{
    return false;
}

EndOnSignalWhileWaiting::EndOnSignalWhileWaiting(int /*exitCode*/) {}

EndOnSignalWhileWaiting::~EndOnSignalWhileWaiting() = default;

} // namespace platform
