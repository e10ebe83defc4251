/*
 * Drives one task window. The constructor loads or takes a config, starts a one-second timer and
 * hangs a submenu with settings and close items under the root form's task menu. Showing the
 * window, each preview update and the end of a preview all recompute the remaining days and the
 * window's size, flags and caption, then redraw the countdown into FBuffer, which paintEvent
 * stretches over the window. ConfigInEffect picks the previewed or the saved config, so every step
 * follows a preview until FinishPreview. Destruction stores the position, or, for a deleted task,
 * takes its submenu out of the menu bar.
 */
#include "app/UMainForm.h"

#include "app/UDummyForm.h"
#include "platform/gui/MenuCaption.h"
#include "platform/gui/TrayIcon.h"
#include "render/UCountdownImage.h"

#include <QAction>
#include <QCloseEvent>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

TConfig TMainForm::LoadConfig(const QString &AKey)
{
    TConfig Result;
    Result.Load(AKey);
    return Result;
}

TMainForm::TMainForm(const QString &AKey, TDummyForm &ARoot)
    : TMainForm(LoadConfig(AKey), ARoot)
{
}

TMainForm::TMainForm(const TConfig &AConfig, TDummyForm &ARoot)
    : Timer1(new QTimer(this))
    , FCurrentConfig(AConfig)
    , FMainMenu(ARoot.MainMenu())
{
    setObjectName(QStringLiteral("MainForm"));
    resize(600, 200);
    // It ticks every second, but Timer1Timer redraws only when the day count has changed.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    Timer1->start();

    SetStayOnTop(FCurrentConfig.StayOnTop);
    SetLeft(FCurrentConfig.X);
    SetTop(FCurrentConfig.Y);

    FMenu = new QMenu(ARoot.TaskMenu());
    // The submenu's action carries this window, and FromMenuItem reads it back for the dock menu.
    FMenu->menuAction()->setData(QVariant::fromValue(this));
    ARoot.TaskMenu()->addMenu(FMenu);
    QAction *ConfigItem = FMenu->addAction(QStringLiteral("設定"));
    connect(ConfigItem, &QAction::triggered, this, [this, ConfigItem] { ConfigMenuClick(ConfigItem); });
    QAction *CloseItem = FMenu->addAction(QStringLiteral("閉じる"));
    connect(CloseItem, &QAction::triggered, this, [this, CloseItem] { CloseMenuClick(CloseItem); });
    FMainMenu->AttachShortcutsTo(this);
    if (TTrayIcon *Tray = FMainMenu->TrayIcon())
        connect(Tray, &TTrayIcon::InTrayChanged, this, [this] {
            // A tray change can change what ContextMenu returns, which UpdateFormSettings reads,
            // so a shown window reapplies its settings; a hidden one waits for FormShow.
            if (isVisible())
                UpdateFormSettings();
        });
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

TMainForm *TMainForm::FromMenuItem(const QAction *Item)
{
    return Item ? Item->data().value<TMainForm *>() : nullptr;
}

QString TMainForm::ToString() const
{
    return FCurrentConfig.Line1Text + QStringLiteral(" - ") + DateToStr(FCurrentConfig.Deadline, FormatSettings());
}

bool TMainForm::UpdateRemainDays()
{
    const int Old = FRemainDays;
    const TDate T = Today();
    const TDate D = ConfigInEffect().Deadline;
    // A deadline in the past gives 0, never a negative count.
    FRemainDays = D < T ? 0 : DaysBetween(T, D);
    return FRemainDays != Old;
}

void TMainForm::UpdateFormSettings()
{
    TConfig Settings = Config();
    const double S = Settings.Scale();
    const int Present = int(!Settings.SubText1.isEmpty()) + int(!Settings.SubText2.isEmpty());
    // The base client size is 600 by 200, plus 100 in height for each non-empty sub text, times
    // the scale; scale 0.5 with one sub text gives 300 by 150, and trunc cuts any fraction.
    const double Height = Present == 2 ? 400.0 : Present == 1 ? 300.0 : 200.0;
    SetClientSize(int(std::trunc(S * 600.0)), int(std::trunc(S * Height)));

    // Without a tray the right-button menu of the task windows is the only way to the
    // menus: click-through waits for a tray, and meanwhile the task takes clicks but is
    // not moved by them.
    const bool Suspended = FCurrentConfig.IgnoreClick && ContextMenu() != nullptr;
    SetIgnoresMouseEvents(FCurrentConfig.IgnoreClick && !Suspended);
    SetMovableByWindowBackground(!Suspended);
    SetStayOnTop(FCurrentConfig.StayOnTop);
    // Taskbars, window switchers and pagers tell the tasks apart by the submenu's caption;
    // a hand-edited label of megabytes would otherwise go whole into an X property.
    const QString Caption = MenuCaption(ToString());
    setWindowTitle(Caption);

    // Before the submenu exists, or after it has been freed, only the window itself is updated.
    if (!FMenu)
        return;
    QImage Swatch(16, 16, QImage::Format_ARGB32);
    Swatch.fill(QColor::fromRgba(FCurrentConfig.Color));
    FMenu->menuAction()->setIcon(QIcon(QPixmap::fromImage(Swatch)));
    // A lone "&" would turn into a mnemonic in the menu.
    FMenu->setTitle(QString(Caption).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void TMainForm::UpdateImage()
{
    DrawCountdown(Config(), FRemainDays, width(), height(), BackingScale(), FBuffer);
    ShapeToPicture(FBuffer);
    update();
}

void TMainForm::showEvent(QShowEvent *Event)
{
    TForm::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

QMenu *TMainForm::ContextMenu() const
{
    return FMainMenu ? FMainMenu->FallbackMenu() : nullptr;
}

void TMainForm::closeEvent(QCloseEvent *Event)
{
    Event->ignore();
}

void TMainForm::FormShow()
{
    UpdateRemainDays();
    UpdateFormSettings();
    UpdateImage();
}

void TMainForm::paintEvent(QPaintEvent *)
{
    QPainter Canvas(this);
    FormPaint(Canvas, QRectF(rect()));
}

void TMainForm::FormPaint(QPainter &Canvas, const QRectF &ARect)
{
    // Nothing is drawn until the first UpdateImage has filled the buffer.
    if (FBuffer.isNull())
        return;
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    // The buffer is stretched with smooth scaling over ARect, so its pixel size need not match the
    // window's.
    Canvas.drawImage(ARect, FBuffer, QRectF(FBuffer.rect()));
}

void TMainForm::Timer1Timer()
{
    if (UpdateRemainDays())
        UpdateImage();
}

void TMainForm::UpdatePreview(const TConfig &APreviewConfig)
{
    FInPreview = true;
    // The preview is held as a full copy and stays in effect, timer ticks included, until
    // FinishPreview.
    FPreviewConfig = APreviewConfig;
    UpdateRemainDays();
    UpdateFormSettings();
    UpdateImage();
}

void TMainForm::FinishPreview()
{
    FInPreview = false;
    UpdateRemainDays();
    UpdateFormSettings();
    UpdateImage();
}

void TMainForm::SaveConfig()
{
    FCurrentConfig.X = Left();
    FCurrentConfig.Y = Top();
    FCurrentConfig.Save(false);
}

void TMainForm::DeleteConfig()
{
    FCurrentConfig.Delete();
    FDeleted = true;
}

void TMainForm::FormDestroy()
{
    // A kept task stores its position. A deleted one has no config left to store into, so only its
    // submenu is taken out and the menu bar rebuilt.
    if (!FDeleted) {
        StorePosition();
    } else if (FMenu) {
        QMenu *TaskMenu = qobject_cast<QMenu *>(FMenu->parent());
        if (TaskMenu) {
            TaskMenu->removeAction(FMenu->menuAction());
            DoUpdateMenu(TaskMenu);
        }
    }
    // The task menu owns the submenu; the window frees it early, with its two items.
    delete FMenu.data();
}

void DoUpdateMenu(QObject *Menu)
{
    // It climbs from Menu's parent upward and rebuilds the first TMainMenu it finds; a null Menu,
    // or one under no menu bar, does nothing.
    for (QObject *Parent = Menu ? Menu->parent() : nullptr; Parent; Parent = Parent->parent()) {
        if (auto *Bar = qobject_cast<TMainMenu *>(Parent)) {
            Bar->RecreateOSMenu();
            return;
        }
    }
}
