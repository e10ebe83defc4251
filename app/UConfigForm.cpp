#include "app/UConfigForm.h"

#include "app/UMainForm.h"
#include "platform/gui/DialogWindow.h"
#include "platform/base/FontSubstitution.h"
#include "ui_ConfigForm.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace {

TConfigForm::TShownHook &ShownHook()
{
    static TConfigForm::TShownHook Instance;
    return Instance;
}

std::function<QStringList()> &FontFamilySource()
{
    static std::function<QStringList()> Instance;
    return Instance;
}

bool IsAsciiLetter(QChar C)
{
    return (C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z');
}

// Letters a to z match either case; every other character must be the same.
bool SameFamilyName(const QString &A, const QString &B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype I = 0; I < A.size(); ++I) {
        const QChar CA = A.at(I);
        const QChar CB = B.at(I);
        if (CA == CB)
            continue;
        if (!IsAsciiLetter(CA) || !IsAsciiLetter(CB) || CA.toLower() != CB.toLower())
            return false;
    }
    return true;
}

// The configured family, or the first one; nothing when the list is empty.
int FamilyItemIndex(const QStringList &AFamilies, const QString &AFamily)
{
    if (!AFamily.isEmpty())
        for (qsizetype I = 0; I < AFamilies.size(); ++I)
            if (SameFamilyName(AFamilies.at(I), AFamily))
                return int(I);
    return AFamilies.isEmpty() ? -1 : 0;
}

QString SelectedFamily(const QComboBox &ABox)
{
    const int Index = ABox.currentIndex();
    return Index >= 0 ? ABox.itemText(Index) : QString();
}

} // namespace

TConfigForm::TConfigForm()
    : QDialog(nullptr)
    , FUi(std::make_unique<Ui::ConfigForm>())
{
    FUi->setupUi(this);
    // A title bar without close, minimise or zoom buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    FUi->DateEdit1->setDisplayFormat(FormatSettings().ShortDateFormat);
    // Styles that open a combo box as a menu (Fusion among them) show every row at once,
    // up to the screen's height; as a list it shows the rows its maxVisibleItems allows.
    for (QComboBox *Box : {FUi->cbLine1Font, FUi->cbLine2Font, FUi->cbScale})
        Box->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

TConfigForm::~TConfigForm() = default;

void TConfigForm::SetShownHook(TShownHook AHook)
{
    ShownHook() = std::move(AHook);
}

void TConfigForm::keyPressEvent(QKeyEvent *event)
{
    // Neither button is the cancel button: Escape does not close the dialog.
    if (event->matches(QKeySequence::Cancel)) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TConfigForm::FillControls(const TConfig &AConfig)
{
    FUi->DateEdit1->setDate(DaysToDate(AConfig.Deadline));
    FUi->ComboColorBox1->SetColor(AConfig.Color);
    FUi->edLine1Text->setText(AConfig.Line1Text);
    FUi->edLine2Text->setText(AConfig.Line2Text);
    FUi->edSubText1->setText(AConfig.SubText1);
    FUi->edSubText2->setText(AConfig.SubText2);
    FUi->cbIgnoreClick->setChecked(AConfig.IgnoreClick);
    FUi->cbStayOnTop->setChecked(AConfig.StayOnTop);
}

void TConfigForm::FillFonts(const TConfig &AConfig)
{
    QStringList Families;
    CollectFonts(Families);
    FUi->cbLine1Font->clear();
    FUi->cbLine1Font->addItems(Families);
    FUi->cbLine1Font->setCurrentIndex(FamilyItemIndex(Families, AConfig.Line1Font));
    FUi->cbLine2Font->clear();
    FUi->cbLine2Font->addItems(Families);
    FUi->cbLine2Font->setCurrentIndex(FamilyItemIndex(Families, AConfig.Line2Font));
}

void TConfigForm::ReadControls(TConfig &AConfig) const
{
    AConfig.Deadline = DateToDays(FUi->DateEdit1->date());
    AConfig.Color = FUi->ComboColorBox1->Color();
    AConfig.Line1Text = FUi->edLine1Text->text();
    AConfig.Line2Text = FUi->edLine2Text->text();
    AConfig.SubText1 = FUi->edSubText1->text();
    AConfig.SubText2 = FUi->edSubText2->text();
    AConfig.IgnoreClick = FUi->cbIgnoreClick->isChecked();
    AConfig.StayOnTop = FUi->cbStayOnTop->isChecked();
}

void TConfigForm::PreviewChange()
{
    // Filling the controls before the dialog shows reports changes too; they are no edits.
    if (!isVisible() || FTargetForm == nullptr)
        return;
    TConfig Preview;
    ReadControls(Preview);
    Preview.Line1Font = SelectedFamily(*FUi->cbLine1Font);
    Preview.Line2Font = SelectedFamily(*FUi->cbLine2Font);
    Preview.SetScale(ItemIndexToScale(FUi->cbScale->currentIndex()));
    FTargetForm->UpdatePreview(Preview);
}

bool ShowConfig(TMainForm &T)
{
    TConfigForm Form;

    // Above every task window and attached to T; centred by its outer size, which the
    // window manager tells before the dialog is shown, so it never jumps.
    DialogWindow::PrepareModal(Form, T);
    const QMargins Frame = DialogWindow::FrameExtents(Form);
    const QScreen *Screen = T.screen();
    const QRect WorkArea = Screen != nullptr ? Screen->availableGeometry() : QRect();
    DialogWindow::MoveFrameTo(Form, CenteredPosition(WorkArea, Form.size().grownBy(Frame)), Frame);

    TConfig Config = T.CurrentConfig();
    Form.FTargetForm = &T;

    Form.FillControls(Config);
    Form.FillFonts(Config);
    for (const float Scale : ScaleTable)
        Form.FUi->cbScale->addItem(ScaleItemText(Scale));
    Form.FUi->cbScale->setCurrentIndex(ScaleToItemIndex(Config.Scale()));

    if (ShownHook())
        QTimer::singleShot(0, &Form, [&Form] { ShownHook()(Form); });
    if (Form.exec() != QDialog::Accepted)
        return false;

    Form.ReadControls(Config);
    if (Form.FUi->cbLine1Font->currentIndex() >= 0)
        Config.Line1Font = SelectedFamily(*Form.FUi->cbLine1Font);
    if (Form.FUi->cbLine2Font->currentIndex() >= 0)
        Config.Line2Font = SelectedFamily(*Form.FUi->cbLine2Font);
    Config.SetScale(ItemIndexToScale(Form.FUi->cbScale->currentIndex()));
    T.SetCurrentConfig(Config);
    return true;
}

void CollectFonts(QStringList &AList)
{
    AList.append(FontFamilySource() ? FontFamilySource()() : AvailableFontFamilies());
}

void SetFontFamilySource(std::function<QStringList()> ASource)
{
    FontFamilySource() = std::move(ASource);
}

float ItemIndexToScale(int AIndex)
{
    if (AIndex < 0 || AIndex >= int(ScaleTable.size()))
        return 1.0f;
    return ScaleTable[std::size_t(AIndex)];
}

int ScaleToItemIndex(float AScale)
{
    for (std::size_t I = 0; I < ScaleTable.size(); ++I)
        if (ScaleTable[I] == AScale)
            return int(I);
    return ScaleToItemIndex(1.0f);
}

QString ScaleItemText(float AScale)
{
    // Nearest, not cut: 0.35 is held just below its decimal and must read 35%.
    return QString::asprintf("%lld%%", static_cast<long long>(std::llround(double(AScale) * 100.0)));
}

QPoint CenteredPosition(const QRect &AWorkArea, const QSize &AOuterSize)
{
    return {AWorkArea.left() + (AWorkArea.width() - AOuterSize.width()) / 2,
            AWorkArea.top() + (AWorkArea.height() - AOuterSize.height()) / 2};
}
