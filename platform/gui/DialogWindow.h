#pragma once

#include <QMargins>
#include <QPoint>

class QWidget;

// What the modal dialogs of the task commands need of the window system.
namespace DialogWindow {

// Makes Dialog (not yet shown) a modal dialog of Owner, the task window it is about:
// it stands above every task window, also those kept on top, and is attached to Owner,
// the only window it blocks, so the tray icon still answers. It comes back above the task
// windows when another window of the application is activated, and back on the screen when
// a window manager minimises it. The title bar offers no close, minimise or zoom button
// where the window manager follows the Motif hints.
void PrepareModal(QWidget &Dialog, QWidget &Owner);

// The frame that the window manager will put around Dialog, asked for before Dialog is
// shown; no margins where no window manager answers.
QMargins FrameExtents(QWidget &Dialog);

// Places Dialog so that its frame, of the given extents, starts at FrameTopLeft.
void MoveFrameTo(QWidget &Dialog, const QPoint &FrameTopLeft, const QMargins &Frame);

} // namespace DialogWindow
