#include "platform/base/ExitRoutine.h"

#include <cstdlib>
#include <utility>

namespace {

std::function<void()> &Current()
{
    // Never destroyed: it must outlive every other static object's end.
    static auto *Instance = new std::function<void()>;
    return *Instance;
}

void RunCurrent()
{
    std::function<void()> Routine = std::exchange(Current(), {});
    if (Routine)
        Routine();
}

} // namespace

TExitRoutine::TExitRoutine(std::function<void()> Routine)
{
    // Handlers registered with atexit run before the static objects made earlier are
    // destroyed: registering now keeps the store's objects alive for the routine.
    std::atexit(&RunCurrent);
    Current() = std::move(Routine);
}

TExitRoutine::~TExitRoutine()
{
    Current() = {};
}
