#pragma once

#include "platform/x11/X11Window.h"

#include <QMargins>

#include <optional>

// What a modal dialog asks of X11 before it is shown.
namespace X11 {

// _MOTIF_WM_HINTS: the title bar offers moving only.
void OfferMoveOnly(TWindowId Dialog);

// The frame the window manager will put around Dialog (_NET_REQUEST_FRAME_EXTENTS);
// nothing where no window manager answers.
std::optional<QMargins> FrameExtents(TWindowId Dialog);

} // namespace X11
