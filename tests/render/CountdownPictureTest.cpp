#include "BitmapFont.h"
#include "DefaultTask.h"

#include "render/UCountdownImage.h"
#include "platform/base/Matrix.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr QRgb Transparent = 0;
constexpr QRgb Shadow = qRgba(0, 0, 0, 178); // B2000000, premultiplied black
constexpr TAlphaColor TaskColor = 0xFFFE0000;

int PictureHeight(const TConfig &Config)
{
    return 200 + 100 * (int(!Config.SubText1.isEmpty()) + int(!Config.SubText2.isEmpty()));
}

// Renders at scale 1 and keeps the picture in the build folder for a person to look at.
QImage Render(const TConfig &Config, int Days, const char *Name, float BackingScale = 1)
{
    QImage Buffer;
    DrawCountdown(Config, Days, 600, PictureHeight(Config), BackingScale, Buffer);
    const QString Dir = QStringLiteral(VOMELTA_PICTURE_DIR);
    QDir().mkpath(Dir);
    Buffer.save(Dir + u'/' + QLatin1String(Name) + QStringLiteral(".png"));
    return Buffer;
}

QRgb Pixel(const QImage &Image, double X, double Y)
{
    return Image.pixel(int(X), int(Y));
}

} // namespace

TEST(CountdownPicture, DefaultTaskHasTransparentCornersShadowAndBar)
{
    const QImage Image = Render(DefaultTask(), 10, "default");
    ASSERT_EQ(Image.size(), QSize(600, 200));
    EXPECT_EQ(Image.format(), QImage::Format_ARGB32_Premultiplied);
    for (QPoint Corner : {QPoint(1, 1), QPoint(598, 1), QPoint(1, 198), QPoint(598, 198)})
        EXPECT_EQ(Image.pixel(Corner), Transparent) << Corner.x() << "," << Corner.y();
    // Banner A below the bar, clear of every header shape.
    EXPECT_EQ(Pixel(Image, 300, 180), Shadow);
    EXPECT_EQ(qAlpha(Pixel(Image, 150, 178)), 178);
    // The bar's ends, clear of its text.
    EXPECT_EQ(Pixel(Image, 55, 143), TaskColor);
    EXPECT_EQ(Pixel(Image, 545, 143), TaskColor);
    // Black text in the middle of the bar.
    int Black = 0;
    for (int X = 100; X < 500; ++X)
        for (int Y = 125; Y < 162; ++Y)
            Black += Image.pixel(X, Y) == 0xFF000000;
    EXPECT_GT(Black, 500);
}

// A family without outlines would draw every text as a speck of its bitmap sizes, and a
// name of a million units would take minutes to match: both draw as an unknown family.
TEST(CountdownPicture, AFamilyWithoutOutlinesOrOfAbsurdLengthDrawsAsAnUnknownOne)
{
    const QString Bitmap = BitmapOnlyFamily();
    if (Bitmap.isEmpty())
        GTEST_SKIP() << "the font engine took no BDF bitmap font";
    TConfig Config = DefaultTask();
    Config.Line2Text = QStringLiteral("おしごと abc 123");
    Config.SubText1 = QStringLiteral("sub 42");
    const auto WithFamily = [&Config](const QString &Family) {
        TConfig Result = Config;
        Result.Line1Font = Family;
        Result.Line2Font = Family;
        return Result;
    };
    const QImage Unknown = Render(WithFamily(QStringLiteral("No Such Family")), 10, "unknown-family");
    struct Case
    {
        const char *Name;
        QString Family;
    };
    const Case Cases[] = {
        {"bitmap-only-family", Bitmap},
        {"huge-family-name", QString(1'000'000, u'x')},
    };
    for (const Case &C : Cases)
        EXPECT_TRUE(Render(WithFamily(C.Family), 10, C.Name) == Unknown) << C.Name;
    // Outlines of an installed family do make a difference, or the comparison shows nothing.
    EXPECT_FALSE(Render(WithFamily(QStringLiteral("Noto Serif CJK JP")), 10, "serif-family") == Unknown);
}

TEST(CountdownPicture, BarIsFilledWithoutMainText)
{
    TConfig Config = DefaultTask();
    Config.Line2Text.clear();
    Config.Color = 0xFF2080C0;
    const QImage Image = Render(Config, 3, "empty-main-text");
    for (int X = 52; X < 548; X += 7)
        for (int Y : {120, 143, 166})
            ASSERT_EQ(Image.pixel(X, Y), 0xFF2080C0u) << X << "," << Y;
}

// Walks down the middle of the digit 8 in its box: above it, through its two
// enclosed areas and below it the task colour; across its three strokes the
// shadow under the box shows through.
TEST(CountdownPicture, DigitEightIsCutOutAndKeepsItsEnclosedAreas)
{
    TConfig Config = DefaultTask();
    Config.Line1Text.clear();
    const QImage Image = Render(Config, 8, "digit-8", 2);
    const float A = DegToRad(-12);
    QList<char> Runs;
    for (double V = -84; V <= -1; V += 0.25) {
        // The digit is centred on the box rectangle and turned about its corner (482, 120).
        const double X = 32.5 * std::cos(A) - V * std::sin(A) + 482;
        const double Y = 32.5 * std::sin(A) + V * std::cos(A) + 120;
        const QRgb P = Pixel(Image, X * 2, Y * 2);
        const char Kind = P == TaskColor ? 'C' : P == Shadow ? 'S' : 0;
        if (Kind && (Runs.isEmpty() || Runs.back() != Kind))
            Runs.append(Kind);
    }
    EXPECT_EQ(QByteArray(Runs.data(), Runs.size()), QByteArray("CSCSCSC"));
}

TEST(CountdownPicture, LoneSecondSubTextTakesTheFirstLine)
{
    TConfig First = DefaultTask();
    First.SubText1 = QStringLiteral("資料をまとめる");
    TConfig Second = DefaultTask();
    Second.SubText2 = First.SubText1;
    const QImage A = Render(First, 10, "sub-text-1");
    const QImage B = Render(Second, 10, "sub-text-2-alone");
    ASSERT_EQ(B.size(), QSize(600, 300));
    EXPECT_TRUE(A == B);
    int White = 0;
    for (int X = 50; X < 550; ++X)
        for (int Y = 183; Y < 256; ++Y)
            White += B.pixel(X, Y) == 0xFFFFFFFF;
    EXPECT_GT(White, 300);
    EXPECT_EQ(Pixel(B, 150, 240), Shadow); // banner B
    EXPECT_EQ(Pixel(B, 300, 290), Transparent); // no banner C
}

TEST(CountdownPicture, TwoSubTextsUseBothLinesAndBannerC)
{
    TConfig Config = DefaultTask();
    Config.SubText1 = QStringLiteral("資料をまとめる");
    Config.SubText2 = QStringLiteral("見積もりを送る");
    const QImage Image = Render(Config, 10, "two-sub-texts");
    ASSERT_EQ(Image.size(), QSize(600, 400));
    int White = 0;
    for (int X = 50; X < 550; ++X)
        for (int Y = 258; Y < 330; ++Y)
            White += Image.pixel(X, Y) == 0xFFFFFFFF;
    EXPECT_GT(White, 300);
    EXPECT_EQ(Pixel(Image, 70, 325), Shadow); // banner C
    EXPECT_EQ(Pixel(Image, 300, 380), Transparent);
}

TEST(CountdownPicture, BackingScaleTwoDoublesTheBitmapAndRedrawsTheSame)
{
    const TConfig Config = DefaultTask();
    QImage Buffer;
    DrawCountdown(Config, 10, 600, 200, 2, Buffer);
    ASSERT_EQ(Buffer.size(), QSize(1200, 400));
    Buffer.save(QStringLiteral(VOMELTA_PICTURE_DIR) + QStringLiteral("/scale-2.png"));
    const QImage First = Buffer.copy();
    const uchar *Bits = Buffer.constBits();
    EXPECT_EQ(Buffer.pixel(300 * 2, 180 * 2), Shadow);

    DrawCountdown(Config, 10, 600, 200, 2, Buffer);
    EXPECT_EQ(Buffer.constBits(), Bits); // not reallocated
    EXPECT_TRUE(Buffer == First);

    DrawCountdown(Config, 10, 300, 100, 1.5f, Buffer);
    EXPECT_EQ(Buffer.size(), QSize(450, 150));
    DrawCountdown(Config, 10, 333, 111, 1.5f, Buffer); // 499.5 x 166.5 cut toward zero
    EXPECT_EQ(Buffer.size(), QSize(499, 166));
}

TEST(CountdownPicture, LongAndSqueezedLabelsStayOnThePicture)
{
    TConfig Config = DefaultTask();
    Config.Line1Text = QStringLiteral("プロジェクト提出の締め切り");
    const QImage Squeezed = Render(Config, 1234567, "seven-digits");
    EXPECT_EQ(Squeezed.pixel(1, 1), Transparent);
    const QImage Eight = Render(Config, 12345678, "eight-digits");
    EXPECT_EQ(Eight.size(), QSize(600, 200));
}

TEST(CountdownPicture, UnusableSizesGiveAnEmptyBitmap)
{
    QImage Buffer(10, 10, QImage::Format_ARGB32_Premultiplied);
    DrawCountdown(DefaultTask(), 1, 0, 200, 1, Buffer);
    EXPECT_TRUE(Buffer.isNull());
    DrawCountdown(DefaultTask(), 1, 600, 200, std::nanf(""), Buffer);
    EXPECT_TRUE(Buffer.isNull());
}
