#include "platform/FontSubstitution.h"

#include <QFont>

void InstallFontSubstitutions()
{
    // The default family of every task comes from macOS; Noto Sans CJK JP has the
    // Japanese glyphs and the Bold face that the countdown picture needs.
    QFont::insertSubstitution(QStringLiteral("Hiragino Kaku Gothic Pro"), QStringLiteral("Noto Sans CJK JP"));
}
