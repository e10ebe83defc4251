/*
 * Loads, saves and deletes the settings of one task, kept as one preferences section named by the
 * task's ID. Load fills every field from that section, with a default for each missing key. Save
 * writes the fields back with X and Y first, so a position-only save can stop there. Delete drops
 * the section.
 */
#include "settings/UConfig.h"

#include "settings/UAppConfig.h"

#include <cmath>

QString TConfig::GetNewID()
{
    return FormatDateTime(QStringLiteral("yyyymmddhhnnsszzz"), Now());
}

void TConfig::CreateNew()
{
    FID = GetNewID();
}

void TConfig::Load(const QString &AID)
{
    FID = AID;
    TAppConfig Store(AID);
    X = Store.ReadInteger(QStringLiteral("X"), 0);
    Y = Store.ReadInteger(QStringLiteral("Y"), 0);
    // Default deadline: 240 hours after the start of today.
    const TDate DefaultDeadline = IncHour(Today(), 240);
    Deadline = Store.ReadDate(QStringLiteral("Deadline"), DefaultDeadline);
    // The alpha byte is never stored and is forced back to opaque: a stored 0xFE0000 loads as
    // 0xFFFE0000.
    Color = TAlphaColor(Store.ReadInteger(QStringLiteral("Color"), 0xFE0000)) | 0xFF000000u;
    Line1Text = Store.ReadString(QStringLiteral("Line1Text"), QStringLiteral("納期"));
    Line2Text = Store.ReadString(QStringLiteral("Line2Text"), QStringLiteral("おしごとたのしいな"));
    SubText1 = Store.ReadString(QStringLiteral("SubText1"), QString());
    SubText2 = Store.ReadString(QStringLiteral("SubText2"), QString());
    Line1Font = Store.ReadString(QStringLiteral("Line1Font"), DefaultFontFamily);
    Line2Font = Store.ReadString(QStringLiteral("Line2Font"), DefaultFontFamily);
    IgnoreClick = Store.ReadBoolean(QStringLiteral("IgnoreClick"), false);
    StayOnTop = Store.ReadBoolean(QStringLiteral("StayOnTop"), true);
    // Kept unclamped here; GetScale clamps it when it is read.
    FScale = Store.ReadSingle(QStringLiteral("Scale"), 1.0f);
}

void TConfig::Save(bool OnlyPosition)
{
    TAppConfig Store(FID);
    Store.WriteInteger(QStringLiteral("X"), X);
    Store.WriteInteger(QStringLiteral("Y"), Y);
    if (OnlyPosition)
        return;
    Store.WriteDate(QStringLiteral("Deadline"), Deadline);
    // The alpha byte is dropped, so 0xFFFE0000 stores as 0xFE0000 and the value stays a positive
    // int32.
    Store.WriteInteger(QStringLiteral("Color"), std::int32_t(Color & 0x00FFFFFFu));
    Store.WriteString(QStringLiteral("Line1Text"), Line1Text);
    Store.WriteString(QStringLiteral("Line2Text"), Line2Text);
    Store.WriteString(QStringLiteral("SubText1"), SubText1);
    Store.WriteString(QStringLiteral("SubText2"), SubText2);
    Store.WriteString(QStringLiteral("Line1Font"), Line1Font);
    Store.WriteString(QStringLiteral("Line2Font"), Line2Font);
    Store.WriteBoolean(QStringLiteral("IgnoreClick"), IgnoreClick);
    Store.WriteBoolean(QStringLiteral("StayOnTop"), StayOnTop);
    Store.WriteSingle(QStringLiteral("Scale"), GetScale());
}

void TConfig::Delete()
{
    // A task never created or loaded has no ID, and an empty section would mean the whole top
    // level.
    if (FID.isEmpty())
        return;
    TAppConfig Store(FID);
    Store.DeleteSection();
}

float TConfig::GetScale()
{
    // A scale that is no number would size the window from garbage; it means the default.
    if (std::isnan(FScale))
        FScale = 1.0f;
    // NaN fails both comparisons, hence the check above. 0.05 becomes 0.1 and 25 becomes 10.
    if (FScale < 0.1f)
        FScale = 0.1f;
    else if (FScale > 10.0f)
        FScale = 10.0f;
    return FScale;
}
