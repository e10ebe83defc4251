/*
 * Tests for the settings dialog and its helpers: scale table conversions, centring arithmetic, the
 * form's fixed layout, edit limits, the colour box, Qt's translations, and how the dialog works
 * with the task window. Dialog tests first adjust Saved, then call Open to show a task window
 * through the AppTest fixture. Run then installs a TConfigDialogDriver whose action runs once the
 * modal dialog is shown, so every check on the open dialog happens inside that callback while
 * ShowConfig blocks. The tests read previews through Config() and the kept record through
 * CurrentConfig().
 */
#include "AppFixture.h"
#include "BitmapFont.h"
#include "CaseName.h"
#include "ConfigDialogDriver.h"

#include "app/UConfigForm.h"
#include "platform/gui/ComboColorBox.h"
#include "platform/base/QtTranslations.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QFontDatabase>
#include <QScreen>
#include <QTimer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Collects the item texts in index order so that two combo boxes' lists can be compared as a
// whole.
QStringList ComboItems(const QComboBox &Box)
{
    QStringList Result;
    for (int I = 0; I < Box.count(); ++I)
        Result.append(Box.itemText(I));
    return Result;
}

// Sends one KeyPress per character and no KeyRelease; the line edit inserts the event's text, so
// the same key code serves every character.
void Type(QWidget &Widget, const QString &Text)
{
    for (const QChar C : Text) {
        QKeyEvent Press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(C));
        QApplication::sendEvent(&Widget, &Press);
    }
}

} // namespace

// The float entries are not exact decimals, so the texts must come from rounding; 0.35f, for
// example, must print as "35%". The 22 expected texts also fix the table's length and order.
TEST(ScaleTableTest, ItemTextsAreTheNearestPercentages)
{
    const QStringList Expected{
        u"10%"_s, u"15%"_s, u"20%"_s, u"25%"_s, u"30%"_s, u"35%"_s, u"40%"_s, u"45%"_s,
        u"50%"_s, u"55%"_s, u"60%"_s, u"65%"_s, u"70%"_s, u"75%"_s, u"80%"_s, u"85%"_s,
        u"90%"_s, u"95%"_s, u"100%"_s, u"125%"_s, u"150%"_s, u"200%"_s,
    };
    QStringList Texts;
    for (const float Scale : ScaleTable)
        Texts.append(ScaleItemText(Scale));
    EXPECT_EQ(Texts, Expected);
}

TEST(ScaleTableTest, IndexAndScaleConvertBothWays)
{
    // Round trip over every index: each entry must map back to its own position.
    for (int I = 0; I < int(ScaleTable.size()); ++I) {
        EXPECT_EQ(ScaleToItemIndex(ItemIndexToScale(I)), I);
    }
    // Index -1 and index 22, one past the last entry, both fall back to 1.0, the value of index
    // 18.
    EXPECT_EQ(ItemIndexToScale(-1), 1.0f);
    EXPECT_EQ(ItemIndexToScale(22), 1.0f);
    EXPECT_EQ(ItemIndexToScale(5), 0.35f);
    // 0.33 lies between entries and maps to 18, the "100%" item, rather than to the nearest entry,
    // index 5.
    EXPECT_EQ(ScaleToItemIndex(0.33f), 18);
    EXPECT_EQ(ScaleToItemIndex(0.35000001f), 18); // a neighbour of the entry is no entry
    // Values above the table and NaN also fall back to the 100% index.
    EXPECT_EQ(ScaleToItemIndex(10.0f), 18);
    EXPECT_EQ(ScaleToItemIndex(std::nanf("")), 18);
}

// Each case works out as area origin plus (area size minus outer size) / 2, with halves cut toward
// zero.
TEST(CenteredPositionTest, HalvesAreCutTowardZero)
{
    struct Case
    {
        QRect WorkArea;
        QSize Outer;
        QPoint Expected;
    };
    // Worked cases: (1280-459)/2 = 410.5 gives 410; 25+(775-331)/2 = 247; (400-459)/2 = -29.5
    // gives -29, not -30; (1280-1283)/2 = -1.5 gives -1, so -1280-1 = -1281.
    const Case Cases[] = {
        {QRect(0, 0, 1280, 800), QSize(459, 308), QPoint(410, 246)},
        {QRect(0, 25, 1280, 775), QSize(461, 331), QPoint(409, 247)},
        {QRect(100, 50, 400, 300), QSize(459, 308), QPoint(100 - 29, 50 - 4)},
        {QRect(-1280, 0, 1280, 1024), QSize(1283, 1027), QPoint(-1281, -1)},
    };
    for (const Case &C : Cases)
        EXPECT_EQ(CenteredPosition(C.WorkArea, C.Outer), C.Expected) << C.Outer.width() << "x" << C.Outer.height();
}

// The form description: every component where the table puts it, with its text and limits.
TEST(ConfigFormDescriptionTest, ComponentsStandAsDescribed)
{
    TConfigForm Form;
    EXPECT_EQ(Form.windowTitle(), u"設定"_s);
    // Minimum and maximum equal the size, so the dialog cannot be resized.
    EXPECT_EQ(Form.size(), QSize(459, 308));
    EXPECT_EQ(Form.minimumSize(), QSize(459, 308));
    EXPECT_EQ(Form.maximumSize(), QSize(459, 308));
    // No close, minimize or maximize button, but the title bar stays.
    EXPECT_FALSE(Form.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(Form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(Form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(Form.windowFlags().testFlag(Qt::WindowTitleHint));

    struct Component
    {
        const char *Name;
        QRect Geometry;
        QString Text;
    };
    // Geometries are relative to the form, since every component is a direct child of it.
    const Component Components[] = {
        {"Label1", {8, 8, 57, 16}, u"期限："_s},
        {"DateEdit1", {8, 28, 133, 22}, {}},
        {"btnOk", {369, 277, 80, 22}, u"OK"_s},
        {"btnCancel", {273, 277, 80, 22}, u"キャンセル"_s},
        {"Label2", {8, 56, 177, 16}, u"期限テキスト(７文字まで)："_s},
        {"edLine1Text", {8, 76, 237, 22}, {}},
        {"Label3", {8, 104, 181, 16}, u"メインタスク(15文字まで)："_s},
        {"edLine2Text", {8, 124, 237, 22}, {}},
        {"Label4", {248, 56, 77, 16}, u"フォント："_s},
        {"cbLine1Font", {248, 76, 201, 22}, {}},
        {"cbLine2Font", {248, 124, 201, 22}, {}},
        {"Label5", {248, 104, 77, 16}, u"フォント："_s},
        {"ComboColorBox1", {248, 28, 57, 22}, {}},
        {"Label6", {248, 8, 65, 16}, u"カラー："_s},
        {"cbIgnoreClick", {8, 253, 185, 19}, u"クリックイベントを無視"_s},
        {"cbStayOnTop", {8, 277, 185, 19}, u"常に最前面に表示"_s},
        {"Label7", {348, 8, 77, 17}, u"スケール："_s},
        {"cbScale", {348, 28, 100, 22}, {}},
        {"Label8", {8, 152, 181, 16}, u"サブタスク１(15文字まで)："_s},
        {"edSubText1", {8, 172, 237, 22}, {}},
        {"Label9", {8, 200, 181, 16}, u"サブタスク２(15文字まで)："_s},
        {"edSubText2", {8, 220, 237, 22}, {}},
    };
    // Counting direct children only means the table must list every component, while widgets
    // inside a control do not count.
    EXPECT_EQ(Form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), qsizetype(std::size(Components)));
    for (const Component &C : Components) {
        SCOPED_TRACE(C.Name);
        const QWidget &W = Control<QWidget>(Form, C.Name);
        EXPECT_EQ(W.geometry(), C.Geometry);
        // Label texts are compared even when empty. Button texts are compared only when the table
        // gives one, which skips ComboColorBox1, a push button with no text.
        if (auto *Label = qobject_cast<const QLabel *>(&W)) {
            EXPECT_EQ(Label->text(), C.Text);
        } else if (auto *Button = qobject_cast<const QAbstractButton *>(&W); Button && !C.Text.isEmpty()) {
            EXPECT_EQ(Button->text(), C.Text);
        }
    }

    // The limits match the counts named in the labels: seven for the deadline text, fifteen for
    // the others.
    EXPECT_EQ(Control<QLineEdit>(Form, "edLine1Text").maxLength(), 7);
    for (const char *Name : {"edLine2Text", "edSubText1", "edSubText2"})
        EXPECT_EQ(Control<QLineEdit>(Form, Name).maxLength(), 15) << Name;
    EXPECT_EQ(Control<QComboBox>(Form, "cbLine1Font").maxVisibleItems(), 16);
    EXPECT_EQ(Control<QComboBox>(Form, "cbLine2Font").maxVisibleItems(), 16);
    EXPECT_EQ(Control<QComboBox>(Form, "cbScale").maxVisibleItems(), 8);
    for (const char *Name : {"cbLine1Font", "cbLine2Font", "cbScale"})
        EXPECT_FALSE(Control<QComboBox>(Form, Name).isEditable()) << Name;
    EXPECT_TRUE(Control<QDateEdit>(Form, "DateEdit1").calendarPopup());
    // No button is default or auto-default, so Return in the dialog presses none of them.
    for (const char *Name : {"btnOk", "btnCancel", "ComboColorBox1"}) {
        EXPECT_FALSE(Control<QPushButton>(Form, Name).isDefault()) << Name;
        EXPECT_FALSE(Control<QPushButton>(Form, Name).autoDefault()) << Name;
    }

    // Each entry must be followed by the next one in the focus chain.
    const char *const TabOrder[] = {"DateEdit1", "ComboColorBox1", "cbScale", "edLine1Text", "cbLine1Font",
                                    "edLine2Text", "cbLine2Font", "edSubText1", "edSubText2", "cbIgnoreClick",
                                    "cbStayOnTop", "btnOk", "btnCancel"};
    for (std::size_t I = 0; I + 1 < std::size(TabOrder); ++I) {
        // Inner widgets (the date field's line edit) are no stops of their own.
        QWidget *Next = Control<QWidget>(Form, TabOrder[I]).nextInFocusChain();
        // Skips widgets whose parent is not the form. The guard stops the walk after 100 steps, so
        // a broken chain fails the comparison instead of looping.
        for (int Guard = 0; Next->parentWidget() != &Form && Guard < 100; ++Guard)
            Next = Next->nextInFocusChain();
        EXPECT_EQ(Next, &Control<QWidget>(Form, TabOrder[I + 1])) << TabOrder[I];
    }
}

// The edits hold no more than their limit, whether text is assigned, typed or pasted.
TEST(ConfigFormDescriptionTest, EditsNeverExceedTheirLimit)
{
    TConfigForm Form;
    QLineEdit &Edit = Control<QLineEdit>(Form, "edLine1Text");
    int Changes = 0;
    QObject::connect(&Edit, &QLineEdit::textChanged, &Edit, [&Changes] { ++Changes; });

    // Nine characters are cut to seven, and the cut assignment reports one change.
    Edit.setText(u"一二三四五六七八九"_s);
    EXPECT_EQ(Edit.text(), u"一二三四五六七"_s);
    EXPECT_EQ(Changes, 1);

    Edit.setText(u"ab"_s);
    // From "ab", typing c to g fills the seven places with five changes, and "h" is refused
    // without a report.
    Type(Edit, u"cdefgh"_s);
    EXPECT_EQ(Edit.text(), u"abcdefg"_s);

    Edit.setText(u"abcd"_s);
    // The cursor stands at the end, so the paste appends, and only three of "WXYZ" fit after
    // "abcd".
    Edit.setCursorPosition(4);
    QGuiApplication::clipboard()->setText(u"WXYZ"_s);
    Edit.paste();
    EXPECT_EQ(Edit.text(), u"abcdWXY"_s);
    // One report per assignment, typed character and paste that changed the text.
    EXPECT_EQ(Changes, 1 + 1 + 5 + 1 + 1);
}

// Change fires only when the value differs, and a change in the alpha byte alone counts.
TEST(ComboColorBoxTest, ReportsEveryChangeOfItsValue)
{
    TComboColorBox Box;
    int Changes = 0;
    QObject::connect(&Box, &TComboColorBox::Change, &Box, [&Changes] { ++Changes; });
    Box.SetColor(0x80123456u);
    EXPECT_EQ(Box.Color(), 0x80123456u);
    EXPECT_EQ(Changes, 1);
    Box.SetColor(0x80123456u);
    EXPECT_EQ(Changes, 1);
    Box.SetColor(0x00123456u);
    EXPECT_EQ(Box.Color(), 0x00123456u);
    EXPECT_EQ(Changes, 2);
}

// The picker follows the colour under the cursor at once and puts the old one back on cancel.
TEST(ComboColorBoxTest, PickerOffersAlphaAndCancelRestores)
{
    TComboColorBox Box;
    Box.SetColor(0xFF102030u);
    // Cancel runs first, so both rounds start from 0xFF102030.
    for (const bool Accept : {false, true}) {
        std::uint32_t WhilePicking = 0;
        // Queued before the click, the timer fires inside the picker's modal loop, while click()
        // is still blocked.
        QTimer::singleShot(0, &Box, [&Box, &WhilePicking, Accept] {
            auto *Picker = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (Picker == nullptr)
                qFatal("no colour picker is shown");
            EXPECT_TRUE(Picker->testOption(QColorDialog::ShowAlphaChannel));
            Picker->setCurrentColor(QColor::fromRgba(0x80A0B0C0u));
            // Read while the picker is still open, this shows the box already following the
            // picker's current colour.
            WhilePicking = Box.Color();
            Accept ? Picker->accept() : Picker->reject();
        });
        Box.click();
        EXPECT_EQ(WhilePicking, 0x80A0B0C0u);
        // Accept keeps the picked colour with its 0x80 alpha; reject restores the colour held
        // before the click.
        EXPECT_EQ(Box.Color(), Accept ? 0x80A0B0C0u : 0xFF102030u);
    }
}

// The colour picker and the text fields' context menu are Qt's own; they speak the
// program's language, whatever the user's locale.
TEST(QtTranslationsTest, QtsOwnDialogsAndMenusSpeakJapanese)
{
    const QLocale Before;
    // Forcing English makes the check independent of the user's locale. The old default is
    // restored before the assertion so that a failure does not leave it changed.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const bool Installed = InstallQtTranslations();
    QLocale::setDefault(Before);
    ASSERT_TRUE(Installed) << "qtbase_ja.qm is missing from " << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString()
                           << " (Debian package qt6-translations-l10n)";

    QColorDialog Picker;
    EXPECT_EQ(Picker.windowTitle(), u"色を選択"_s);
    QLineEdit Edit;
    const std::unique_ptr<QMenu> Menu(Edit.createStandardContextMenu());
    QStringList Texts;
    for (const QAction *Item : Menu->actions())
        Texts.append(Item->text().section(u'(', 0, 0));
    for (const QString &Expected : {u"元に戻す"_s, u"コピー"_s, u"貼り付け"_s})
        EXPECT_TRUE(Texts.contains(Expected)) << Expected.toStdString() << " in " << Texts.join(u' ').toStdString();
}

// Each test gets a fresh Saved record, a fixed list of four font families and, once Open is
// called, a task window.
class ConfigFormTest : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // Saved begins as the record Loaded returns for this key; later tests compare IDs with
        // Saved.ID().
        Saved = Loaded(u"20261212103000250"_s);
        Saved.X = 40;
        Saved.Y = 60;
        // Both fonts are names in the fixture's family list, so the dialog finds and selects them.
        Saved.Line1Font = u"Beta Sans"_s;
        Saved.Line2Font = u"Gamma"_s;
    }

    // Tests change Saved before calling this, because OpenTask takes the record at that moment.
    TMainForm &Open()
    {
        Window = OpenTask(Saved);
        return *Window;
    }

    // The driver lives only for this ShowConfig call, and its destructor clears the hook so no
    // later dialog is driven. The result is true after OK and false after Cancel, as the tests
    // below expect.
    bool Run(std::function<void(TConfigForm &)> Action)
    {
        TConfigDialogDriver Driver(std::move(Action));
        const bool Result = ShowConfig(*Window);
        // The action must have run exactly once, which shows that the dialog really opened.
        EXPECT_EQ(Driver.Runs, 1);
        return Result;
    }

    bool InPreview() const { return TMainFormAccess::InPreview(*Window); }

    // Listed in the order the combos show them, so index 0 is Alpha, 1 Beta Sans, 2 Gamma and 3
    // ÄBC. A local TFontFamilies in a test replaces this source for the rest of that test body.
    TFontFamilies Families{QStringList{u"Alpha"_s, u"Beta Sans"_s, u"Gamma"_s, u"ÄBC"_s}};
    TConfig Saved;
    TMainForm *Window = nullptr;
};

TEST_F(ConfigFormTest, ShowsTheSavedSettingsCentredWithoutPreviewing)
{
    // The 0.75 adds a time of day to the deadline; the check after OK shows that it is dropped.
    Saved.Deadline = DateToDays(QDate(2027, 3, 4)) + 0.75;
    Saved.Color = 0x7F00FF80u;
    Saved.Line1Text = u"締切"_s;
    Saved.SubText1 = u"sub1"_s;
    Saved.SubText2 = u"sub2"_s;
    Saved.IgnoreClick = true;
    Saved.StayOnTop = false;
    Open();

    EXPECT_TRUE(Run([&](TConfigForm &Form) {
        // Filling the controls reported changes; none may have reached the window.
        EXPECT_FALSE(InPreview());
        EXPECT_TRUE(Form.isVisible());
        const QRect WorkArea = Window->screen()->availableGeometry();
        // Centred on the available area of the window's screen, using the frame's size and
        // position rather than the client area's.
        EXPECT_EQ(Form.frameGeometry().topLeft(), CenteredPosition(WorkArea, Form.frameGeometry().size()));

        EXPECT_EQ(Control<QDateEdit>(Form, "DateEdit1").date(), QDate(2027, 3, 4));
        EXPECT_EQ(Control<TComboColorBox>(Form, "ComboColorBox1").Color(), 0x7F00FF80u);
        EXPECT_EQ(Control<QLineEdit>(Form, "edLine1Text").text(), u"締切"_s);
        EXPECT_EQ(Control<QLineEdit>(Form, "edSubText1").text(), u"sub1"_s);
        EXPECT_EQ(Control<QLineEdit>(Form, "edSubText2").text(), u"sub2"_s);
        EXPECT_TRUE(Control<QCheckBox>(Form, "cbIgnoreClick").isChecked());
        EXPECT_FALSE(Control<QCheckBox>(Form, "cbStayOnTop").isChecked());
        // Both font boxes offer the same family list.
        EXPECT_EQ(ComboItems(Control<QComboBox>(Form, "cbLine1Font")), ComboItems(Control<QComboBox>(Form, "cbLine2Font")));
        EXPECT_EQ(ComboItems(Control<QComboBox>(Form, "cbScale")).size(), 22);
        // Index 5 is 35%, matching the ScaleTable test.
        EXPECT_EQ(Control<QComboBox>(Form, "cbScale").itemText(5), u"35%"_s);
        Control<QPushButton>(Form, "btnOk").click();
    }));
    // OK without an edit keeps the day and drops the time of day.
    EXPECT_EQ(Window->CurrentConfig().Deadline, DateToDays(QDate(2027, 3, 4)));
    EXPECT_EQ(Window->CurrentConfig().Color, 0x7F00FF80u);
}

// Rows that the open list of Box shows whole.
int VisibleRows(const QComboBox &Box)
{
    const QAbstractItemView &View = *Box.view();
    const int Height = View.viewport()->height();
    int Rows = 0;
    for (int I = 0; I < Box.count(); ++I) {
        const QRect Row = View.visualRect(Box.model()->index(I, 0));
        // The condition adds 1 or 0.
        Rows += Row.top() >= 0 && Row.bottom() < Height;
    }
    return Rows;
}

TEST_F(ConfigFormTest, OpenListsShowTheirRowCountsAtOnce)
{
    QStringList Many;
    // Sixty families give the font lists more items than their 16 visible rows.
    for (int I = 0; I < 60; ++I)
        Many.append(u"Family %1"_s.arg(I));
    const TFontFamilies Lots{Many};
    Open();
    struct Case
    {
        const char *Name;
        int Rows;
    };
    const Case Cases[] = {{"cbLine1Font", 16}, {"cbLine2Font", 16}, {"cbScale", 8}};
    EXPECT_FALSE(Run([&](TConfigForm &Form) {
        for (const Case &C : Cases) {
            SCOPED_TRACE(C.Name);
            QComboBox &Box = Control<QComboBox>(Form, C.Name);
            // With more items than rows the list has to scroll, so the count shown reflects the
            // visible-item limit. A failed ASSERT leaves only the lambda, and the driver then
            // rejects the dialog that is still open.
            ASSERT_GT(Box.count(), C.Rows);
            Box.showPopup();
            ASSERT_TRUE(Box.view()->isVisible());
            EXPECT_EQ(VisibleRows(Box), C.Rows);
            Box.hidePopup();
        }
        Control<QPushButton>(Form, "btnCancel").click();
    }));
}

TEST_F(ConfigFormTest, EveryChangePreviewsARecordWithoutIdOrPosition)
{
    Open();
    struct Edit
    {
        const char *What;
        std::function<void(TConfigForm &)> Change;
        std::function<bool(const TConfig &)> Shows;
    };
    // Each entry pairs an edit with a check that the previewed record shows it.
    const Edit Edits[] = {
        {"date", [](TConfigForm &F) { Control<QDateEdit>(F, "DateEdit1").setDate(QDate(2027, 1, 2)); },
         [](const TConfig &C) { return C.Deadline == DateToDays(QDate(2027, 1, 2)); }},
        {"colour", [](TConfigForm &F) { Control<TComboColorBox>(F, "ComboColorBox1").SetColor(0x40ABCDEFu); },
         [](const TConfig &C) { return C.Color == 0x40ABCDEFu; }},
        {"scale", [](TConfigForm &F) { Control<QComboBox>(F, "cbScale").setCurrentIndex(8); },
         [](const TConfig &C) { return TConfig(C).Scale() == 0.5f; }},
        {"label", [](TConfigForm &F) { Type(Control<QLineEdit>(F, "edLine1Text"), u"X"_s); },
         [](const TConfig &C) { return C.Line1Text == u"納期X"_s; }},
        {"label font", [](TConfigForm &F) { Control<QComboBox>(F, "cbLine1Font").setCurrentIndex(0); },
         [](const TConfig &C) { return C.Line1Font == u"Alpha"_s; }},
        {"main text", [](TConfigForm &F) { Control<QLineEdit>(F, "edLine2Text").setText(u"main"_s); },
         [](const TConfig &C) { return C.Line2Text == u"main"_s; }},
        {"main font", [](TConfigForm &F) { Control<QComboBox>(F, "cbLine2Font").setCurrentIndex(3); },
         [](const TConfig &C) { return C.Line2Font == u"ÄBC"_s; }},
        {"sub text 1", [](TConfigForm &F) { Control<QLineEdit>(F, "edSubText1").setText(u"s1"_s); },
         [](const TConfig &C) { return C.SubText1 == u"s1"_s; }},
        {"sub text 2", [](TConfigForm &F) { Control<QLineEdit>(F, "edSubText2").setText(u"s2"_s); },
         [](const TConfig &C) { return C.SubText2 == u"s2"_s; }},
    };

    EXPECT_FALSE(Run([&](TConfigForm &Form) {
        for (const Edit &E : Edits) {
            SCOPED_TRACE(E.What);
            // Ending the preview first means InPreview proves that this edit alone started a new
            // one.
            Window->FinishPreview();
            E.Change(Form);
            ASSERT_TRUE(InPreview());
            const TConfig Preview = Window->Config();
            EXPECT_TRUE(E.Shows(Preview));
            // Previews carry no ID and a zero position, unlike the saved record.
            EXPECT_TRUE(Preview.ID().isEmpty());
            EXPECT_EQ(Preview.X, 0);
            EXPECT_EQ(Preview.Y, 0);
        }
        // Everything edited so far stands in the last preview.
        const TConfig Last = Window->Config();
        for (const Edit &E : Edits)
            EXPECT_TRUE(E.Shows(Last)) << E.What;
        // The window keeps 300 by 200 while previewing, even with a 0.5 scale previewed.
        EXPECT_EQ(Window->size(), QSize(300, 200));
        Control<QPushButton>(Form, "btnCancel").click();
    }));
    // After Cancel the kept record is unchanged: the saved label returns and SubText1 stays empty.
    EXPECT_EQ(Window->CurrentConfig().Line1Text, u"納期"_s);
    EXPECT_EQ(Window->CurrentConfig().SubText1, QString());
    EXPECT_EQ(Window->CurrentConfig().ID(), Saved.ID());
}

TEST_F(ConfigFormTest, OkWritesTheEditedRecordWholeAndCancelNothing)
{
    Open();
    // Edits every control. Index 1 is Beta Sans and index 20 is 150%.
    const auto EditAll = [](TConfigForm &Form) {
        Control<QDateEdit>(Form, "DateEdit1").setDate(QDate(2028, 2, 29));
        Control<TComboColorBox>(Form, "ComboColorBox1").SetColor(0x12345678u);
        Control<QLineEdit>(Form, "edLine1Text").setText(u"期日"_s);
        Control<QLineEdit>(Form, "edLine2Text").setText(u"main"_s);
        Control<QLineEdit>(Form, "edSubText1").setText(u"a"_s);
        Control<QLineEdit>(Form, "edSubText2").setText(u"b"_s);
        Control<QCheckBox>(Form, "cbIgnoreClick").setChecked(true);
        Control<QCheckBox>(Form, "cbStayOnTop").setChecked(false);
        Control<QComboBox>(Form, "cbLine1Font").setCurrentIndex(0);
        Control<QComboBox>(Form, "cbLine2Font").setCurrentIndex(1);
        Control<QComboBox>(Form, "cbScale").setCurrentIndex(20);
    };

    EXPECT_FALSE(Run([&](TConfigForm &Form) {
        EditAll(Form);
        Control<QPushButton>(Form, "btnCancel").click();
    }));
    // Cancel leaves the saved text, deadline, font and 1.0 scale in place.
    EXPECT_EQ(Window->CurrentConfig().Line1Text, Saved.Line1Text);
    EXPECT_EQ(Window->CurrentConfig().Deadline, Saved.Deadline);
    EXPECT_EQ(Window->CurrentConfig().Line1Font, u"Beta Sans"_s);
    EXPECT_EQ(Window->CurrentConfig().Scale(), 1.0f);

    EXPECT_TRUE(Run([&](TConfigForm &Form) {
        EditAll(Form);
        Control<QPushButton>(Form, "btnOk").click();
    }));
    TConfig Now = Window->CurrentConfig();
    // OK keeps the ID and the 40, 60 position and replaces every edited field.
    EXPECT_EQ(Now.ID(), Saved.ID());
    EXPECT_EQ(Now.X, 40);
    EXPECT_EQ(Now.Y, 60);
    EXPECT_EQ(Now.Deadline, DateToDays(QDate(2028, 2, 29)));
    EXPECT_EQ(Now.Color, 0x12345678u);
    EXPECT_EQ(Now.Line1Text, u"期日"_s);
    EXPECT_EQ(Now.Line2Text, u"main"_s);
    EXPECT_EQ(Now.SubText1, u"a"_s);
    EXPECT_EQ(Now.SubText2, u"b"_s);
    EXPECT_TRUE(Now.IgnoreClick);
    EXPECT_FALSE(Now.StayOnTop);
    EXPECT_EQ(Now.Line1Font, u"Alpha"_s);
    EXPECT_EQ(Now.Line2Font, u"Beta Sans"_s);
    EXPECT_EQ(Now.Scale(), 1.5f);
    // The dialog stores nothing itself.
    EXPECT_TRUE(env->readPreferences().isEmpty() || !env->readPreferences().contains("Line2Text"));
}

TEST_F(ConfigFormTest, TickingOnlyACheckBoxPreviewsNothingAndOkStoresIt)
{
    Open();
    EXPECT_TRUE(Run([&](TConfigForm &Form) {
        Control<QCheckBox>(Form, "cbIgnoreClick").click();
        Control<QCheckBox>(Form, "cbStayOnTop").click();
        // Toggling check boxes starts no preview, yet OK still stores both toggles.
        EXPECT_FALSE(InPreview());
        Control<QPushButton>(Form, "btnOk").click();
    }));
    EXPECT_FALSE(InPreview());
    EXPECT_EQ(Window->CurrentConfig().IgnoreClick, !Saved.IgnoreClick);
    EXPECT_EQ(Window->CurrentConfig().StayOnTop, !Saved.StayOnTop);
}

TEST_F(ConfigFormTest, EscapeAndReturnDoNotCloseTheDialog)
{
    Open();
    EXPECT_FALSE(Run([&](TConfigForm &Form) {
        // None of these keys closes the dialog, and its result stays 0.
        for (const Qt::Key Key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QKeyEvent Press(QEvent::KeyPress, Key, Qt::NoModifier);
            QApplication::sendEvent(&Form, &Press);
            EXPECT_TRUE(Form.isVisible()) << Key;
        }
        EXPECT_EQ(Form.result(), 0);
        Control<QPushButton>(Form, "btnCancel").click();
    }));
}

TEST_F(ConfigFormTest, LongMainTextIsCutOnOkAndKeptOnCancel)
{
    // Twenty characters, five over the field's limit of fifteen.
    Saved.Line2Text = u"あいうえおかきくけこさしすせそたちつてと"_s;
    Open();
    EXPECT_FALSE(Run([&](TConfigForm &Form) {
        // Filling the field cuts the text to fifteen characters, and Cancel keeps all twenty in
        // the record.
        EXPECT_EQ(Control<QLineEdit>(Form, "edLine2Text").text(), u"あいうえおかきくけこさしすせそ"_s);
        Control<QPushButton>(Form, "btnCancel").click();
    }));
    EXPECT_EQ(Window->CurrentConfig().Line2Text.size(), 20);

    EXPECT_TRUE(Run([&](TConfigForm &Form) { Control<QPushButton>(Form, "btnOk").click(); }));
    // OK writes the cut fifteen characters.
    EXPECT_EQ(Window->CurrentConfig().Line2Text, u"あいうえおかきくけこさしすせそ"_s);
}

// Stored is the scale put in the record, Shown the item the dialog selects, and OnOk the scale
// after OK.
struct ScaleCase
{
    float Stored;
    const char16_t *Shown;
    float OnOk;
};

// Only the stored value is printed, which is enough to tell the cases apart.
void PrintTo(const ScaleCase &Case, std::ostream *Os)
{
    *Os << "stored " << Case.Stored;
}

class ConfigFormScaleTest : public ConfigFormTest, public ::testing::WithParamInterface<ScaleCase>
{
};

TEST_P(ConfigFormScaleTest, SelectsTheStoredScaleAndKeepsItOnOk)
{
    Saved.SetScale(GetParam().Stored);
    Open();
    EXPECT_TRUE(Run([&](TConfigForm &Form) {
        EXPECT_EQ(Control<QComboBox>(Form, "cbScale").currentText(), QString::fromUtf16(GetParam().Shown));
        Control<QPushButton>(Form, "btnOk").click();
    }));
    EXPECT_EQ(Window->CurrentConfig().Scale(), GetParam().OnOk);
}

// 0.05 lies below the smallest entry and selects 10%, giving 0.1 on OK, while 0.33, 20.0 and NaN
// select 100% and give 1.0.
INSTANTIATE_TEST_SUITE_P(Scales, ConfigFormScaleTest,
                         ::testing::Values(ScaleCase{0.75f, u"75%", 0.75f}, ScaleCase{0.35f, u"35%", 0.35f},
                                           ScaleCase{0.33f, u"100%", 1.0f}, ScaleCase{0.05f, u"10%", 0.1f},
                                           ScaleCase{20.0f, u"100%", 1.0f}, ScaleCase{std::nanf(""), u"100%", 1.0f}),
                         CaseName());

// Configured is the name in the record and Selected the family the boxes show and OK writes.
struct FontCase
{
    const char *Name;
    const char16_t *Configured;
    const char16_t *Selected;
};

void PrintTo(const FontCase &Case, std::ostream *Os)
{
    *Os << Case.Name;
}

class ConfigFormFontTest : public ConfigFormTest, public ::testing::WithParamInterface<FontCase>
{
};

TEST_P(ConfigFormFontTest, SelectsTheMatchingFamilyOrTheFirst)
{
    Saved.Line1Font = QString::fromUtf16(GetParam().Configured);
    Saved.Line2Font = QString::fromUtf16(GetParam().Configured);
    Open();
    EXPECT_FALSE(Run([&](TConfigForm &Form) {
        EXPECT_EQ(Control<QComboBox>(Form, "cbLine1Font").currentText(), QString::fromUtf16(GetParam().Selected));
        EXPECT_EQ(Control<QComboBox>(Form, "cbLine2Font").currentText(), QString::fromUtf16(GetParam().Selected));
        Control<QPushButton>(Form, "btnCancel").click();
    }));
    // Cancel keeps the configured name even when no family matched it.
    EXPECT_EQ(Window->CurrentConfig().Line1Font, Saved.Line1Font);

    EXPECT_TRUE(Run([&](TConfigForm &Form) { Control<QPushButton>(Form, "btnOk").click(); }));
    EXPECT_EQ(Window->CurrentConfig().Line1Font, QString::fromUtf16(GetParam().Selected));
    EXPECT_EQ(Window->CurrentConfig().Line2Font, QString::fromUtf16(GetParam().Selected));
}

// Matching ignores ASCII case only: "bETA sANS" finds Beta Sans, while "äBC" against "ÄBC", an
// extra space or an empty name falls to the first family, Alpha.
INSTANTIATE_TEST_SUITE_P(Families, ConfigFormFontTest,
                         ::testing::Values(FontCase{"same name", u"Gamma", u"Gamma"},
                                           FontCase{"other case", u"bETA sANS", u"Beta Sans"},
                                           FontCase{"not installed", u"Not Installed", u"Alpha"},
                                           FontCase{"empty", u"", u"Alpha"},
                                           FontCase{"two spaces", u"Beta  Sans", u"Alpha"},
                                           FontCase{"other than ASCII", u"äBC", u"Alpha"}),
                         CaseName());

TEST_F(ConfigFormTest, WithoutFamiliesPreviewsEmptyNamesAndOkKeepsTheFonts)
{
    const TFontFamilies None{QStringList{}};
    Open();
    EXPECT_TRUE(Run([&](TConfigForm &Form) {
        // With no families both boxes select nothing, so their index is -1.
        EXPECT_EQ(Control<QComboBox>(Form, "cbLine1Font").currentIndex(), -1);
        EXPECT_EQ(Control<QComboBox>(Form, "cbLine2Font").currentIndex(), -1);
        Control<QLineEdit>(Form, "edLine1Text").setText(u"x"_s);
        // A preview started by a text edit then carries empty font names.
        EXPECT_TRUE(Window->Config().Line1Font.isEmpty());
        EXPECT_TRUE(Window->Config().Line2Font.isEmpty());
        Control<QPushButton>(Form, "btnOk").click();
    }));
    // OK keeps the stored fonts while still writing the edited text.
    EXPECT_EQ(Window->CurrentConfig().Line1Font, u"Beta Sans"_s);
    EXPECT_EQ(Window->CurrentConfig().Line2Font, u"Gamma"_s);
    EXPECT_EQ(Window->CurrentConfig().Line1Text, u"x"_s);
}

TEST(CollectFontsTest, AppendsTheFamiliesWithOutlinesInOrderWithTheDefaultFamily)
{
    // Skipped when no bitmap-only family could be loaded, since the filter could not be checked.
    const QString Bitmap = BitmapOnlyFamily();
    if (Bitmap.isEmpty())
        GTEST_SKIP() << "the font engine took no BDF bitmap font";
    // The bitmap family is known to the database, so its absence from the list must come from the
    // filter.
    ASSERT_TRUE(QFontDatabase::families().contains(Bitmap));

    // The existing entry shows that CollectFonts appends rather than replaces.
    QStringList List{u"kept"_s};
    CollectFonts(List);
    EXPECT_FALSE(List.contains(Bitmap));
    QStringList Installed = QFontDatabase::families();
    Installed.removeIf([](const QString &Family) { return !QFontDatabase::isSmoothlyScalable(Family); });
    // Two extra entries: the kept one and the default family.
    ASSERT_EQ(List.size(), Installed.size() + 2);
    EXPECT_EQ(List.first(), u"kept"_s);
    // The default family draws through its substitute, so OK must not replace it.
    const qsizetype Default = List.indexOf(DefaultFontFamily);
    ASSERT_GT(Default, 0);
    // Removing "kept" and the default leaves exactly the smoothly scalable families in database
    // order.
    QStringList WithoutDefault = List.mid(1);
    WithoutDefault.removeAt(Default - 1);
    EXPECT_EQ(WithoutDefault, Installed);
    // Only the neighbours are checked: the default stands after a name that sorts before it and
    // before one that sorts after it, ignoring case.
    if (Default > 1) {
        EXPECT_LT(List.at(Default - 1).compare(DefaultFontFamily, Qt::CaseInsensitive), 0);
    }
    if (Default + 1 < List.size()) {
        EXPECT_GT(List.at(Default + 1).compare(DefaultFontFamily, Qt::CaseInsensitive), 0);
    }
}
