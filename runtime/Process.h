#pragma once
// What the run time keeps for the whole process: the exit code the process would end with now,
// the code address of a fatal run-time error, and the modules that initialise before the main
// body and finalise, in reverse order, at every end.

#include <cstdint>
#include <functional>
#include <span>
#include <utility>

std::int32_t GetExitCode();
void SetExitCode(std::int32_t code);

// Code address of a fatal run-time error that is ending the process; 0 when there is none
// (this platform never supplies one).
std::uint32_t GetErrorAddress();

struct TModuleEntry {
    const char* Name;
    std::function<void()> Initialise; // may be empty
    void (*Finalise)();   // may be null
};

// The owner calls Finalise at every end of the process; a finaliser may raise (the error log can
// fail), so it is not left to a destructor.
class TModules {
public:
    explicit TModules(std::span<const TModuleEntry> modules) : modules_(modules) {}
    TModules(const TModules&) = delete;
    TModules& operator=(const TModules&) = delete;

    // Initialises the modules in order. When one fails, every module whose initialisation has
    // begun, the failing one included, is finalised in reverse order before the error goes on.
    void Initialise();

    // Finalises, in reverse order, every module whose initialisation has begun; once only.
    void Finalise();

    // Runs once before the first module finalises: work beside the main body that reads what the
    // modules hold (a thread playing a run) stops there.
    void BeforeFinalising(std::function<void()> stop) { beforeFinalising_ = std::move(stop); }

private:
    std::span<const TModuleEntry> modules_;
    std::function<void()> beforeFinalising_;
    std::size_t begun_ = 0;
};
