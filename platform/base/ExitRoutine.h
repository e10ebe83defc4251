#pragma once

#include <functional>

// While it lives, runs Routine if the process ends through exit() instead of returning
// from main: Qt's X11 plug-in ends the process that way when the display goes away,
// past every event loop and every destructor on the stack. Make it after the store has
// been opened, so that what the store needs is still there when Routine runs.
class TExitRoutine final
{
public:
    explicit TExitRoutine(std::function<void()> Routine);
    ~TExitRoutine();
    TExitRoutine(const TExitRoutine &) = delete;
    TExitRoutine &operator=(const TExitRoutine &) = delete;
};
