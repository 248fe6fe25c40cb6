#include "runtime/Process.h"

#include <utility>

namespace {
std::int32_t exitCode = 0;
} // namespace

std::int32_t GetExitCode()
{
    return exitCode;
}

void SetExitCode(std::int32_t code)
{
    exitCode = code;
}

std::uint32_t GetErrorAddress()
{
    return 0;
}

void TModules::Initialise()
{
    try {
        for (const TModuleEntry& module : modules_) {
            ++begun_;
            if (module.Initialise != nullptr)
                module.Initialise();
        }
    } catch (...) {
        Finalise();
        throw;
    }
}

void TModules::Finalise()
{
    if (begun_ > 0 && beforeFinalising_)
        std::exchange(beforeFinalising_, nullptr)();
    while (begun_ > 0) {
        --begun_;
        if (modules_[begun_].Finalise != nullptr)
            modules_[begun_].Finalise();
    }
}
