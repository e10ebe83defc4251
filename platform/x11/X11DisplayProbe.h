#pragma once

class QByteArray;

namespace X11 {

// Whether an X server accepts a connection at Display (as $DISPLAY names one; empty: $DISPLAY),
// asked before any application object exists.
bool DisplayReachable(const QByteArray &Display);

} // namespace X11
