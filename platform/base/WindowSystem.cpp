/*
 * Keeps the run's one window system in a function-local static, making the plain one on first use
 * unless SetWindowSystem stored another before.
 */
#include "platform/base/WindowSystem.h"

#include "platform/base/PlainWindowSystem.h"

namespace {

std::unique_ptr<TWindowSystem> &Current()
{
    static std::unique_ptr<TWindowSystem> Instance;
    return Instance;
}

} // namespace

TWindowSystem::~TWindowSystem() = default;

TWindowSystem &WindowSystem()
{
    if (!Current())
        Current() = std::make_unique<TPlainWindowSystem>();
    return *Current();
}

bool WindowSystemChosen()
{
    return Current() != nullptr;
}

void SetWindowSystem(std::unique_ptr<TWindowSystem> System)
{
    // Assigning destroys the previous system, so references got from WindowSystem() before this no
    // longer refer to a live object.
    Current() = std::move(System);
}
