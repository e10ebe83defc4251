#pragma once

// Maps font families of other platforms that the stored settings name by
// default onto families installed here. Call once, after the application
// object exists and before anything is drawn.
void InstallFontSubstitutions();
