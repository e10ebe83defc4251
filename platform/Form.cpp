#include "platform/Form.h"

#include "platform/Application.h"
#include "platform/MainMenu.h"
#include "platform/WindowSystem.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

// Qt::Tool: desktop taskbars leave utility windows out, so the tasks add no entry of
// their own; the application's one entry is its tray icon.
TForm::TForm()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

TForm::~TForm() = default;

void TForm::SetFlagKeepingShown(Qt::WindowType Flag, bool On)
{
    Qt::WindowFlags Flags = windowFlags();
    Flags.setFlag(Flag, On);
    if (Flags == windowFlags())
        return;
    if (QWindow *Native = windowHandle()) {
        // WORKAROUND: QWidget::setWindowFlags() re-parents the widget and so hides a
        // shown window (documented). QWindow::setFlags() keeps it shown and in place, with
        // the other attributes; overrideWindowFlags() keeps the widget's copy in step.
        overrideWindowFlags(Flags);
        Native->setFlags(Flags);
    } else {
        setWindowFlags(Flags);
    }
}

void TForm::SetStayOnTop(bool Value)
{
    SetFlagKeepingShown(Qt::WindowStaysOnTopHint, Value);
}

void TForm::SetIgnoresMouseEvents(bool Value)
{
    SetFlagKeepingShown(Qt::WindowTransparentForInput, Value);
}

qreal TForm::AlphaValue() const
{
    return windowHandle() ? windowHandle()->opacity() : windowOpacity();
}

void TForm::Show()
{
    show();
    Activate();
}

void TForm::Activate()
{
    raise();
    activateWindow();
}

void TForm::Release()
{
    Application().Release(this);
}

void TForm::ShapeToPicture(const QImage &Picture)
{
    WindowSystem::ShapeToPicture(*this, Picture);
}

void TForm::mousePressEvent(QMouseEvent *Event)
{
    if (!FMovableByBackground || Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    Event->accept();
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    FDragOffset = Event->globalPosition().toPoint() - pos();
}

void TForm::mouseMoveEvent(QMouseEvent *Event)
{
    if (!FDragOffset || !(Event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(Event);
        return;
    }
    Event->accept();
    move(Event->globalPosition().toPoint() - *FDragOffset);
}

void TForm::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        FDragOffset.reset();
    QWidget::mouseReleaseEvent(Event);
}

void TForm::contextMenuEvent(QContextMenuEvent *Event)
{
    if (QMenu *Menu = TMainMenu::FallbackMenu()) {
        Event->accept();
        Menu->popup(Event->globalPos());
        return;
    }
    QWidget::contextMenuEvent(Event);
}
