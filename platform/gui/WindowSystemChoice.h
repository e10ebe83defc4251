#pragma once

#include "platform/base/WindowSystem.h"

#include <memory>

// The window system of the platform Qt runs on: X11, Wayland, or the plain one. The only
// place that tells platforms apart; the application object calls it once, at its start.
std::unique_ptr<TWindowSystem> PlatformWindowSystem();
