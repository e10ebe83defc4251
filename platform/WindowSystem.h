#pragma once

class QWidget;
class QImage;

// What the window system can do with a transparent window; the only place that
// knows about X11.
namespace WindowSystem {

// False where translucent pixels cannot be blended with the desktop (X11 without
// a compositing manager), which would show the whole window as an opaque box.
bool BlendsTranslucentWindows();

// Where blending is missing, cuts the window down to the painted pixels of
// Picture (device pixels, scaled onto the window); elsewhere drops any cut.
void ShapeToPicture(QWidget &Window, const QImage &Picture);

// False where a window cannot learn its own position (Wayland's xdg-shell): what Qt
// reports there is not where the window stands.
bool ReportsWindowPositions();

// Where Qt leaves Qt::WindowTransparentForInput unsent (Wayland in Qt 6.4), gives the
// window an input region that takes no pointer events; elsewhere the flag does it.
void PassInputThrough(QWidget &Window, bool On);

// True while a pointer button is held, also while the window manager holds the pointer
// for a move of its own (an Alt-drag), which the application's events do not show.
bool PointerButtonHeld();

} // namespace WindowSystem
