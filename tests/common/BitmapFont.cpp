/*
 * Builds a bitmap-only BDF font as text in memory and registers it with the application's font
 * database. The family name is looked up once and then served from a function-local static.
 */
#include "BitmapFont.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QStringList>

namespace {

QByteArray BdfFont()
{
    QByteArray Font = "STARTFONT 2.1\n"
                      "FONT -vomelta-Vomelta Test Pixel-Medium-R-Normal--16-160-75-75-C-80-ISO10646-1\n"
                      "SIZE 16 75 75\n"
                      "FONTBOUNDINGBOX 8 16 0 -4\n"
                      "STARTPROPERTIES 4\n"
                      "FAMILY_NAME \"Vomelta Test Pixel\"\n"
                      "WEIGHT_NAME \"Medium\"\n"
                      "FONT_ASCENT 12\n"
                      "FONT_DESCENT 4\n"
                      "ENDPROPERTIES\n";
    // 0x7F minus 0x20 gives 95, which is the number of glyphs the loop below writes for 0x20
    // through 0x7E.
    Font += "CHARS " + QByteArray::number(0x7F - 0x20) + '\n';
    for (int Code = 0x20; Code < 0x7F; ++Code) {
        Font += "STARTCHAR U+" + QByteArray::number(Code, 16) + "\nENCODING " + QByteArray::number(Code)
            + "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 16 0 -4\nBITMAP\n";
        for (int Row = 0; Row < 16; ++Row)
            Font += Code == 0x20 || Row < 2 || Row > 13 ? "00\n" : "7E\n";
        Font += "ENDCHAR\n";
    }
    Font += "ENDFONT\n";
    return Font;
}

} // namespace

QString BitmapOnlyFamily()
{
    // The lambda runs once for the whole process. If the database rejects the data, its family
    // list is empty, and that empty answer is cached and never retried.
    static const QString Family = [] {
        const int Id = QFontDatabase::addApplicationFontFromData(BdfFont());
        const QStringList Families = QFontDatabase::applicationFontFamilies(Id);
        return Families.isEmpty() ? QString() : Families.first();
    }();
    return Family;
}
