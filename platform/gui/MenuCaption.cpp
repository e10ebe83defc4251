#include "platform/gui/MenuCaption.h"

#include <QApplication>
#include <QFontMetrics>

QString MenuCaption(const QString &Text)
{
    // Measuring lays the whole text out: a hand-edited one of a million units is first
    // cut to its two ends, each far wider than any menu.
    constexpr qsizetype KeptUnits = 256;
    QString Ends = Text;
    if (Text.size() > 2 * KeptUnits) {
        qsizetype Head = KeptUnits;
        qsizetype Tail = KeptUnits;
        if (Text.at(Head - 1).isHighSurrogate())
            --Head;
        if (Text.at(Text.size() - Tail).isLowSurrogate())
            --Tail;
        Ends = Text.left(Head) + QChar(0x2026) + Text.right(Tail);
    }
    const QFontMetrics Metrics(QApplication::font("QMenu"));
    // Room for a label many times longer than the dialog allows, with its date.
    return Metrics.elidedText(Ends, Qt::ElideMiddle, 32 * Metrics.height());
}
