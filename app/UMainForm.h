#pragma once

#include "platform/gui/Form.h"
#include "settings/UConfig.h"

#include <QImage>
#include <QPointer>

class QMenu;
class QPainter;
class QTimer;
class TDummyForm;
class TMainMenu;

// The window of one task: a borderless transparent window showing the task's
// countdown, with its submenu under the root form's task menu.
class TMainForm final : public TForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainForm)

public:
    // ARoot is the root form whose task menu takes the window's submenu.
    TMainForm(const QString &AKey, TDummyForm &ARoot);
    TMainForm(const TConfig &AConfig, TDummyForm &ARoot);
    ~TMainForm() override;

    QTimer *Timer1 = nullptr;

    // The previewed settings while a preview runs, else the saved ones; a copy.
    TConfig Config() const { return ConfigInEffect(); }
    TConfig CurrentConfig() const { return FCurrentConfig; }
    void SetCurrentConfig(const TConfig &Value) { FCurrentConfig = Value; }

    void UpdatePreview(const TConfig &APreviewConfig);
    void FinishPreview();

    // The caption of the task's submenu: deadline label, " - ", deadline date.
    QString ToString() const;

    void ShowConfigDialog();
    void SaveConfig();
    void DeleteConfig();
    // Stores the window's position as its destruction would, unless the task was deleted.
    void StorePosition();

    // The submenu's action carries its window; null for any other action.
    static TMainForm *FromMenuItem(const QAction *Item);

protected:
    void showEvent(QShowEvent *Event) override;
    // A task window closes only through its own command: a window manager's close
    // would hide it for good while its task and submenu stay.
    void closeEvent(QCloseEvent *Event) override;
    void paintEvent(QPaintEvent *Event) override;
    QMenu *ContextMenu() const override;

private:
    // What Config copies; read in place where one field is enough (the timer tick).
    const TConfig &ConfigInEffect() const { return FInPreview ? FPreviewConfig : FCurrentConfig; }
    bool UpdateRemainDays();
    void UpdateFormSettings();
    void UpdateImage();
    void ConfigMenuClick(QObject *Sender);
    void CloseMenuClick(QObject *Sender);
    void QuitWhenUnreachable();
    void FormShow();
    void FormPaint(QPainter &Canvas, const QRectF &ARect);
    void FormDestroy();
    void Timer1Timer();

    static TConfig LoadConfig(const QString &AKey);

    int FRemainDays = 0;
    TConfig FCurrentConfig;
    TConfig FPreviewConfig;
    bool FInPreview = false;
    QImage FBuffer;
    QPointer<QMenu> FMenu;
    // The menu bar of the root form, for the right-button menu where no tray shows it.
    QPointer<TMainMenu> FMainMenu;
    bool FDeleted = false;

    // Tests reach the private state through this.
    friend struct TMainFormAccess;
};

// Opens every stored task in a window of its own, first migrating the older
// single-task layout; one new task when nothing is stored.
void LoadForms();

// Every open task window stores its position, for an end of the run that destroys no window.
void StorePositions();

// Has the presentation of the menu bar rebuilt after a change below Menu.
void DoUpdateMenu(QObject *Menu);
