#pragma once

#include <QStringList>

// Maps font families of other platforms that the stored settings name by
// default onto families installed here. Call once, after the application
// object exists and before anything is drawn.
void InstallFontSubstitutions();

// The installed families that have outlines, in the font database's order, with every
// substituted family (such as the default one) in its alphabetical place, since they draw too.
QStringList AvailableFontFamilies();
