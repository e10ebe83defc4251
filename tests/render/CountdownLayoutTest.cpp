/*
 * Checks the layout arithmetic of the countdown picture: the single-precision font sizes, where
 * LayoutHeader puts the digit boxes and what left edge L it leaves, and how FitLabel fits label
 * units into the room left of L. The numbers follow one pattern: the first box sits at x 484, each
 * further digit moves 54 to the left, L lies 20 left of the last box, the room Avail is L - 90,
 * and the label's right edge is L - 58. Total is the sum of the widths plus 8 per unit. The
 * fixture tests then drive AddDeadlineLabel on a TDrawing whose front and back outlines are
 * recorded, so the added paths can be inspected in clipper units, which are 100 per pixel.
 */
#include "RecordingClipper.h"

#include "render/UCountdownImage.h"
#include "render/UDrawing.h"

#include <gtest/gtest.h>

TEST(CountdownSizes, AreTheSinglePrecisionValues)
{
    EXPECT_EQ(DayWordSize, 36.0f);
    EXPECT_EQ(double(DigitSize), 76.92308044433594);
    EXPECT_EQ(double(HeaderWordSize), 30.857143402099609);
    EXPECT_EQ(double(LabelSize), 72.071998596191406);
    EXPECT_EQ(double(SubTextSize), 29.857143402099609);
}

TEST(HeaderLayout, PlacesBoxesFromTheRight)
{
    const THeaderLayout Zero = LayoutHeader(0);
    EXPECT_EQ(Zero.DayText, QStringLiteral("0"));
    ASSERT_EQ(Zero.Boxes.size(), 1u);
    EXPECT_EQ(Zero.Boxes[0].X, 484.0f);
    EXPECT_EQ(Zero.Boxes[0].Y, 120.0f);
    EXPECT_EQ(Zero.Boxes[0].AngleDeg, -14.0f);
    EXPECT_EQ(Zero.L, 464.0f);

    const THeaderLayout Twelve = LayoutHeader(12);
    ASSERT_EQ(Twelve.Boxes.size(), 2u);
    EXPECT_EQ(Twelve.Boxes[0].Digit, QChar(u'2'));
    EXPECT_EQ(Twelve.Boxes[0].X, 484.0f);
    EXPECT_EQ(Twelve.Boxes[0].Y, 120.0f);
    EXPECT_EQ(Twelve.Boxes[0].AngleDeg, -14.0f);
    EXPECT_EQ(Twelve.Boxes[1].Digit, QChar(u'1'));
    EXPECT_EQ(Twelve.Boxes[1].X, 430.0f);
    EXPECT_EQ(Twelve.Boxes[1].Y, 128.0f);
    EXPECT_EQ(Twelve.Boxes[1].AngleDeg, -17.0f);
    EXPECT_EQ(Twelve.L, 410.0f);

    const THeaderLayout Seven = LayoutHeader(1234567);
    ASSERT_EQ(Seven.Boxes.size(), 7u);
    EXPECT_EQ(Seven.Boxes.back().Digit, QChar(u'1'));
    // 484 - 6 * 54 = 160, and L = 160 - 20 = 140.
    EXPECT_EQ(Seven.Boxes.back().X, 160.0f);
    EXPECT_EQ(Seven.L, 140.0f);
    // Avail = L - 90: 140 - 90 = 50, 464 - 90 = 374 and 410 - 90 = 320.
    EXPECT_EQ(FitLabel({10}, Seven.L).Avail, 50.0f);
    EXPECT_EQ(FitLabel({10}, Zero.L).Avail, 374.0f);
    EXPECT_EQ(FitLabel({10}, Twelve.L).Avail, 320.0f);
}

TEST(LabelFitting, ALabelThatFitsKeepsSizeAndTilt)
{
    const TLabelLayout Layout = FitLabel({50, 40, 30}, 464); // Total 144 <= 374
    // 50 + 40 + 30 plus 8 for each of the three units.
    EXPECT_EQ(Layout.Total, 144.0f);
    EXPECT_EQ(Layout.F, 1.0f);
    ASSERT_EQ(Layout.Units.size(), 3u);
    // Leftward from 406: 8 before the last unit's slot, 4 before it, 8 elsewhere.
    EXPECT_EQ(Layout.Units[2].CX, 406.0f - 38);
    EXPECT_EQ(Layout.Units[1].CX, 406.0f - 38 - 44);
    EXPECT_EQ(Layout.Units[0].CX, 406.0f - 38 - 44 - 58);
    EXPECT_EQ(Layout.Units[2].Y, 110.0f);
    EXPECT_EQ(Layout.Units[1].Y, 120.0f);
    EXPECT_EQ(Layout.Units[0].Y, 120.0f);
    for (const TLabelUnit &U : Layout.Units) {
        EXPECT_EQ(U.AngleDeg, -20.0f);
        EXPECT_EQ(U.SX, 1.0f);
    }
}

TEST(LabelFitting, TwiceTheRoomHalvesSpacingScaleAndTilt)
{
    // Each unit is 366 + 8 wide, so F = 374 / 748, and the tilt -20 * F * F comes to -5.
    const TLabelLayout Layout = FitLabel({366, 366}, 464); // Total 748 = 2 * 374
    EXPECT_EQ(Layout.F, 0.5f);
    ASSERT_EQ(Layout.Units.size(), 2u);
    EXPECT_EQ(Layout.Units[1].CX, 406.0f - 374 * 0.5f);
    EXPECT_EQ(Layout.Units[0].CX, 406.0f - 374 * 0.5f - 370 * 0.5f);
    for (const TLabelUnit &U : Layout.Units) {
        EXPECT_EQ(U.AngleDeg, -5.0f);
        EXPECT_FLOAT_EQ(U.SX, 0.55f);
    }
}

TEST(LabelFitting, SlightSqueezeKeepsTheFullWidthOfGlyphs)
{
    const TLabelLayout Layout = FitLabel({92, 92, 92, 92}, 464); // Total 400 > 374
    // 368 + 4 * 8 = 400 is more than 374; at F = 0.935 the tilt is -20 * F * F.
    EXPECT_FLOAT_EQ(Layout.F, 374.0f / 400);
    ASSERT_EQ(Layout.Units.size(), 4u);
    EXPECT_EQ(Layout.Units[0].SX, 1.0f);
    EXPECT_FLOAT_EQ(Layout.Units[0].AngleDeg, -20.0f * (0.935f * 0.935f));
    EXPECT_GT(Layout.Units[0].AngleDeg, -20.0f);
    // 92 + 8 = 100, scaled by F, back from the right edge 406.
    EXPECT_FLOAT_EQ(Layout.Units[3].CX, 406.0f - 100 * 0.935f);
}

TEST(LabelFitting, OneUnitIsTheLastUnit)
{
    const TLabelLayout Layout = FitLabel({60}, 410);
    ASSERT_EQ(Layout.Units.size(), 1u);
    // 352 is 410 - 58; a single unit takes the last unit's slot of 60 + 8 and the last unit's
    // raised Y.
    EXPECT_EQ(Layout.Units[0].CX, 352.0f - 68);
    EXPECT_EQ(Layout.Units[0].Y, 110.0f);
}

TEST(LabelFitting, NoRoomLeavesTheLabelOut)
{
    // Eight digits give L = 464 - 7 * 54 = 86, so Avail is 86 - 90 = -4.
    const THeaderLayout Eight = LayoutHeader(10000000);
    const TLabelLayout Layout = FitLabel({60, 60}, Eight.L);
    EXPECT_LT(Layout.Avail, 0.0f);
    EXPECT_TRUE(Layout.Units.empty());
    EXPECT_TRUE(FitLabel({}, 464).Units.empty());
}

namespace {

class DeadlineLabelTest : public ::testing::Test
{
protected:
    TConfig Config;
    RecordingClipper Front;
    RecordingClipper Back;
    // Config is declared before Drawing so that it is constructed first, because Drawing is built
    // from it.
    TDrawing Drawing{Config, Front, Back};
};

} // namespace

TEST_F(DeadlineLabelTest, EmptyLabelMeasuresAndOutlinesNothing)
{
    Config.Line1Text = QString();
    Drawing.SetFont1(TFontWeight::Regular, 5);
    const TLabelLayout Layout = AddDeadlineLabel(Drawing, 464);
    EXPECT_TRUE(Layout.Units.empty());
    EXPECT_EQ(Layout.Total, 0.0f);
    // The size set here is still in force, which shows no measuring call changed the font.
    EXPECT_EQ(Drawing.Font.Size(), 5.0f); // no width was measured
    EXPECT_TRUE(Front.Added.empty());
    EXPECT_TRUE(Back.Added.empty());
}

TEST_F(DeadlineLabelTest, EachUnitIsMeasuredAndPlacedOnItsOwn)
{
    Config.Line1Text = QStringLiteral("納期");
    const TLabelLayout Layout = AddDeadlineLabel(Drawing, 464);
    ASSERT_EQ(Layout.Units.size(), 2u);
    // Full-width glyphs: the mean of outline and advance lies a little under the em.
    const float W = Layout.Total / 2 - 8;
    EXPECT_GT(W, 0.8f * LabelSize);
    EXPECT_LT(W, LabelSize);
    EXPECT_EQ(Layout.F, 1.0f);
    EXPECT_FALSE(Front.Added.empty());
    EXPECT_FALSE(Back.Added.empty());
    // The last unit, added first, lies right of the first one.
    const ClipperLib::cInt FirstX = Front.Added.front().front().X;
    const ClipperLib::cInt LastX = Front.Added.back().front().X;
    EXPECT_GT(FirstX, LastX);
}

TEST_F(DeadlineLabelTest, ASqueezedLabelStaysLeftOfTheWordsAndOnThePicture)
{
    Config.Line1Text = QStringLiteral("プロジェクト提出");
    // 518 - 378 = 140, the same L as seven digits in LayoutHeader.
    const float L = 518 - 54 * 7; // seven digits
    const TLabelLayout Layout = AddDeadlineLabel(Drawing, L);
    ASSERT_EQ(Layout.Units.size(), 8u);
    EXPECT_LT(Layout.F, 0.2f);
    const ClipperLib::IntRect Bounds = Front.AddedBounds();
    EXPECT_GE(Bounds.left, 0);
    // The right edge may reach L - 58 = 82 pixels, that is 8200 clipper units.
    EXPECT_LE(Bounds.right, ClipperLib::cInt(L - 58) * 100);
}

TEST_F(DeadlineLabelTest, AHandEditedHugeLabelIsCutToItsFirstUnits)
{
    Config.Line1Text = QString(100000, QChar(u'期'));
    const TLabelLayout Layout = AddDeadlineLabel(Drawing, 464);
    // 100000 units are cut to the first 128, and F stays positive.
    EXPECT_EQ(Layout.Units.size(), 128u);
    EXPECT_GT(Layout.F, 0.0f);
}
