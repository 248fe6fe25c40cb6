/*
 * Signal handlers here only set a flag or leave through _exit; the two classes install them on
 * construction and put the earlier actions back on destruction. Each class saves those actions in
 * one process-wide place, so only one object of each may live at a time. Both take over SIGHUP, so
 * their lifetimes must nest, the inner object ending first.
 */
#include "backends/sdl/Signals.h"

#include <array>
#include <csignal>
#include <mutex>

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

namespace {

volatile std::sig_atomic_t hangUpReceived = 0;

void NoteHangUp(int /*signal*/)
{
    hangUpReceived = 1;
}

struct sigaction previousHangUp {};

volatile std::sig_atomic_t exitCodeOnSignal = 0;
volatile std::sig_atomic_t childrenEndWithUs = 0;
volatile pid_t waitingProcess = 0;

void EndWithExitCode(int /*signal*/)
{
    ::_exit(exitCodeOnSignal);
}

constexpr std::array kEndingSignals = {SIGTERM, SIGINT, SIGHUP};
std::array<struct sigaction, kEndingSignals.size()> previousEnding{};

// Runs in every child forked while a box waits: the child dies with its parent, also when the
// parent ended before the child got here.
void TieChildToParent()
{
    // The fork handler stays registered for good, so this flag, copied by fork, switches it off
    // outside a wait.
    if (childrenEndWithUs == 0)
        return;
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Checked after prctl: a parent that died before the request sends no signal, but the child's
    // parent id has changed by then.
    if (::getppid() != waitingProcess)
        ::_exit(exitCodeOnSignal);
}

void Install(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, previous);
}

} // namespace

HangUpAsCloseRequest::HangUpAsCloseRequest()
{
    hangUpReceived = 0;
    Install(SIGHUP, NoteHangUp, &previousHangUp);
}

HangUpAsCloseRequest::~HangUpAsCloseRequest()
{
    ::sigaction(SIGHUP, &previousHangUp, nullptr);
}

bool HangUpAsCloseRequest::Take()
{
    if (hangUpReceived == 0)
        return false;
    hangUpReceived = 0;
    return true;
}

EndOnSignalWhileWaiting::EndOnSignalWhileWaiting(int exitCode)
{
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, TieChildToParent); });
    // EndWithExitCode reads this value, so it is set before the handlers are installed.
    exitCodeOnSignal = exitCode;
    waitingProcess = ::getpid();
    childrenEndWithUs = 1;
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        Install(kEndingSignals[i], EndWithExitCode, &previousEnding[i]);
}

EndOnSignalWhileWaiting::~EndOnSignalWhileWaiting()
{
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i)
        ::sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
    childrenEndWithUs = 0;
}

} // namespace platform
