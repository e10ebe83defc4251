#include "platform/base/FontSubstitution.h"

#include <QFont>
#include <QFontDatabase>

#include <algorithm>

namespace {

struct TSubstitution
{
    const char16_t *Family;
    const char16_t *Substitute;
};

// The default family of every task comes from macOS; Noto Sans CJK JP has the
// Japanese glyphs and the Bold face that the countdown picture needs.
constexpr TSubstitution Substitutions[] = {
    {u"Hiragino Kaku Gothic Pro", u"Noto Sans CJK JP"},
};

} // namespace

void InstallFontSubstitutions()
{
    for (const TSubstitution &S : Substitutions)
        QFont::insertSubstitution(QString::fromUtf16(S.Family), QString::fromUtf16(S.Substitute));
}

QStringList AvailableFontFamilies()
{
    QStringList Families = QFontDatabase::families();
    // Only families with outlines draw; the others draw as an unknown family does.
    Families.removeIf([](const QString &Family) { return !QFontDatabase::isSmoothlyScalable(Family); });
    const auto Before = [](const QString &A, const QString &B) { return A.compare(B, Qt::CaseInsensitive) < 0; };
    for (const TSubstitution &S : Substitutions) {
        const QString Name = QString::fromUtf16(S.Family);
        if (!Families.contains(Name, Qt::CaseInsensitive))
            Families.insert(std::lower_bound(Families.begin(), Families.end(), Name, Before), Name);
    }
    return Families;
}
