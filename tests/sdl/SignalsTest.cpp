// The process's signals while a box waits: each ending signal ends the process with the exit code
// it was about to return, and a process forked meanwhile (the box's) does not outlive it.

#include "backends/sdl/Signals.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using platform::EndOnSignalWhileWaiting;

// Gone, or a zombie nobody reaps (an orphan's parent is then the system's, which may not reap).
bool ProcessGone(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content;
    if (!std::getline(stat, content))
        return true;
    const std::size_t state = content.rfind(") ");
    return state != std::string::npos && content[state + 2] == 'Z';
}

TEST(EndOnSignalWhileWaitingTest, EachEndingSignalEndsWithTheCodeAndTakesTheBoxAlong)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        int report[2];
        ASSERT_EQ(::pipe(report), 0);
        const pid_t waiting = ::fork();
        ASSERT_GE(waiting, 0);
        if (waiting == 0) {
            const EndOnSignalWhileWaiting endOnSignal(7);
            const pid_t box = ::fork(); // stands for the process SDL draws its box from
            if (box == 0) {
                for (;;)
                    ::pause();
            }
            if (box < 0 || ::write(report[1], &box, sizeof box) != sizeof box)
                ::_exit(2);
            for (;;)
                ::pause();
        }
        pid_t box = 0;
        ASSERT_EQ(::read(report[0], &box, sizeof box), static_cast<ssize_t>(sizeof box));
        ::close(report[0]);
        ::close(report[1]);

        ASSERT_EQ(::kill(waiting, signal), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(waiting, &status, 0), waiting);
        EXPECT_TRUE(WIFEXITED(status)) << strsignal(signal);
        EXPECT_EQ(WEXITSTATUS(status), 7) << strsignal(signal);

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ProcessGone(box) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_TRUE(ProcessGone(box)) << "the box's process outlived the program after " << strsignal(signal);
        if (!ProcessGone(box))
            ::kill(box, SIGKILL);
    }
}

TEST(EndOnSignalWhileWaitingTest, TheSignalsAreAsBeforeOnceTheBoxIsGone)
{
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    {
        const EndOnSignalWhileWaiting endOnSignal(1);
    }
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

} // namespace
