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

} // namespace WindowSystem
