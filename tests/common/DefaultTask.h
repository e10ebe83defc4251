#pragma once

#include "settings/UConfig.h"

// The task a new user starts with, as TConfig::Load gives it from an empty store
// (ConfigTest holds the two together): what the countdown picture's tests and its
// benchmark draw.
inline TConfig DefaultTask()
{
    TConfig Config;
    Config.Line1Text = QStringLiteral("納期");
    Config.Line2Text = QStringLiteral("おしごとたのしいな");
    Config.Line1Font = DefaultFontFamily;
    Config.Line2Font = DefaultFontFamily;
    Config.Color = 0xFFFE0000;
    Config.StayOnTop = true;
    return Config;
}
