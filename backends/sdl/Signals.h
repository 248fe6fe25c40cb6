#pragma once
// The process's signals where SDL's own handling falls short. A signal handler can reach only
// process-wide state, so what these classes arrange lasts exactly as long as the object.

namespace platform {

// SDL turns SIGTERM and SIGINT into a quit event; a hang-up (the terminal closed) is the same
// request, but SDL lets it kill the process before the error log is finished. While this object
// lives, SIGHUP is noted instead and taken by the event loop as a close request.
class HangUpAsCloseRequest {
public:
    HangUpAsCloseRequest();
    ~HangUpAsCloseRequest();
    HangUpAsCloseRequest(const HangUpAsCloseRequest&) = delete;
    HangUpAsCloseRequest& operator=(const HangUpAsCloseRequest&) = delete;

    // True once for each hang-up that arrived since the previous call.
    static bool Take();
};

// While a modal box waits for the user the process is only ending: SIGTERM, SIGINT and SIGHUP end
// it at once with the exit code it was about to return. A process forked meanwhile (SDL draws its
// message box from one) is killed when this one ends, so no box outlives the program.
class EndOnSignalWhileWaiting {
public:
    explicit EndOnSignalWhileWaiting(int exitCode);
    ~EndOnSignalWhileWaiting();
    EndOnSignalWhileWaiting(const EndOnSignalWhileWaiting&) = delete;
    EndOnSignalWhileWaiting& operator=(const EndOnSignalWhileWaiting&) = delete;
};

} // namespace platform
