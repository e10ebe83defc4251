#pragma once

#include "platform/base/DateUtils.h"

#include <QString>

#include <cstdint>

using TAlphaColor = std::uint32_t;

inline const QString DefaultFontFamily = QStringLiteral("Hiragino Kaku Gothic Pro");

// The settings of one task; a value type, copied whole wherever it is handed on.
class TConfig
{
public:
    static QString GetNewID();

    void CreateNew();
    void Load(const QString &AID);
    void Save(bool OnlyPosition);
    void Delete();

    // Reading clamps the stored value in place; writing stores it unchecked.
    float Scale() { return GetScale(); }
    void SetScale(float Value) { FScale = Value; }

    const QString &ID() const { return FID; }

private:
    float GetScale();

    QString FID;
    float FScale = 1.0f;

public:
    std::int32_t X = 0;
    std::int32_t Y = 0;
    TDate Deadline = 0;
    QString Line1Text;
    QString Line2Text;
    QString SubText1;
    QString SubText2;
    QString Line1Font;
    QString Line2Font;
    bool IgnoreClick = false;
    bool StayOnTop = false;
    TAlphaColor Color = 0;
};
