#pragma once

#include "settings/UConfig.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TMainForm;
class QComboBox;

namespace Ui {
class ConfigForm;
}

// The scales the dialog offers, in the order of its list.
inline constexpr std::array<float, 22> ScaleTable{
    0.10f, 0.15f, 0.20f, 0.25f, 0.30f, 0.35f, 0.40f, 0.45f, 0.50f, 0.55f, 0.60f,
    0.65f, 0.70f, 0.75f, 0.80f, 0.85f, 0.90f, 0.95f, 1.00f, 1.25f, 1.50f, 2.00f,
};

// The modal settings dialog of one task window; it previews every change on that window.
class TConfigForm final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TConfigForm)

public:
    TConfigForm();
    ~TConfigForm() override;

    // Runs once the dialog is on screen, inside its modal loop, so that tests can
    // edit its controls and close it without a person. Empty: nothing runs.
    using TShownHook = std::function<void(TConfigForm &AForm)>;
    static void SetShownHook(TShownHook AHook);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private Q_SLOTS:
    void PreviewChange();

private:
    friend bool ShowConfig(TMainForm &T);

    void FillControls(const TConfig &AConfig);
    void FillFonts(const TConfig &AConfig);
    void ReadControls(TConfig &AConfig) const;

    std::unique_ptr<Ui::ConfigForm> FUi;
    TMainForm *FTargetForm = nullptr;
};

// Edits T's saved settings; true when the user left with OK, and then T's
// CurrentConfig holds the edited record. Stores nothing and ends no preview.
bool ShowConfig(TMainForm &T);

// Appends every font family the platform offers, in its order.
void CollectFonts(QStringList &AList);
// Where CollectFonts takes the families from; tests replace it. Empty: the platform's list.
void SetFontFamilySource(std::function<QStringList()> ASource);

float ItemIndexToScale(int AIndex);
int ScaleToItemIndex(float AScale);
QString ScaleItemText(float AScale);

// The position that centres a window of the given outer size on the work area;
// the halves are cut toward zero, so a window larger than the area starts before it.
QPoint CenteredPosition(const QRect &AWorkArea, const QSize &AOuterSize);
