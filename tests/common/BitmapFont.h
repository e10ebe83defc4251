#pragma once

#include <QString>

// Adds a font without outlines, made here as a BDF bitmap with solid boxes for the
// printable ASCII characters, to the application's fonts once. Returns its family,
// or an empty string when the font engine does not take it.
QString BitmapOnlyFamily();
