#include "platform/gui/DialogWindow.h"

#include "platform/base/WindowSystem.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// Keeps a shown modal dialog in reach: raised above every other window of the application
// when it shows and whenever another one of them becomes active (a window manager raises
// what it activates), and back on the screen when a window manager minimises it.
class TKeepInReach final : public QObject
{
public:
    explicit TKeepInReach(QWidget &Dialog)
        : QObject(&Dialog)
        , FDialog(Dialog)
    {
        qApp->installEventFilter(this);
    }
    ~TKeepInReach() override { qApp->removeEventFilter(this); }
    TKeepInReach(const TKeepInReach &) = delete;
    TKeepInReach &operator=(const TKeepInReach &) = delete;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        switch (Event->type()) {
        case QEvent::Show:
            if (Watched == &FDialog && !Event->spontaneous())
                BringBack();
            break;
        case QEvent::WindowStateChange:
            if (Watched == &FDialog && FDialog.isMinimized())
                BringBack();
            break;
        case QEvent::WindowActivate:
            // Active, the dialog has its frame: the click-through tasks go beneath that.
            if (Watched == &FDialog)
                StackBelow(FDialog);
            else if (FDialog.isVisible() && IsOtherWindow(Watched))
                BringBack();
            break;
        case QEvent::Hide:
            if (Watched == &FDialog)
                WindowSystem().StackUnmanagedAgain();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // A top-level window that is neither the dialog nor one of its own (a colour picker).
    bool IsOtherWindow(QObject *Watched) const
    {
        auto *Window = qobject_cast<QWidget *>(Watched);
        if (!Window || !Window->isWindow() || Window->windowType() == Qt::Popup)
            return false;
        for (QWidget *Up = Window->parentWidget(); Up; Up = Up->parentWidget())
            if (Up == &FDialog)
                return false;
        return true;
    }

    // From the event loop: the window manager has then seen what the event reports.
    void BringBack()
    {
        QTimer::singleShot(0, this, [this] {
            if (!FDialog.isVisible())
                return;
            if (FDialog.isMinimized())
                FDialog.setWindowState(FDialog.windowState() & ~Qt::WindowMinimized);
            FDialog.raise();
            FDialog.activateWindow();
            StackBelow(FDialog);
        });
    }

    static void StackBelow(QWidget &Dialog)
    {
        if (QWindow *Native = Dialog.windowHandle())
            WindowSystem().StackUnmanagedBelow(*Native);
    }

    QWidget &FDialog;
};

} // namespace

namespace DialogWindow {

void PrepareModal(QWidget &Dialog, QWidget &Owner)
{
    Dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowStaysOnTopHint);
    Dialog.setWindowModality(Qt::WindowModal);
    Dialog.winId();
    if (QWindow *Native = Dialog.windowHandle()) {
        Native->setTransientParent(Owner.window()->windowHandle());
        WindowSystem().OfferMoveOnly(*Native);
    }
    new TKeepInReach(Dialog);
}

QMargins FrameExtents(QWidget &Dialog)
{
    Dialog.winId();
    if (QWindow *Native = Dialog.windowHandle())
        if (const std::optional<QMargins> Told = WindowSystem().FrameExtents(*Native))
            return *Told;
    // Elsewhere the platform knows the frame as soon as the native window exists.
    const QRect Outer = Dialog.frameGeometry();
    const QRect Inner = Dialog.geometry();
    return {Inner.left() - Outer.left(), Inner.top() - Outer.top(), Outer.right() - Inner.right(),
            Outer.bottom() - Inner.bottom()};
}

void MoveFrameTo(QWidget &Dialog, const QPoint &FrameTopLeft, const QMargins &Frame)
{
    // move() places the frame as far as Qt knows it, and on X11 it knows none before the
    // window manager has framed the window; the client then goes where the frame leaves it.
    const QPoint Known = Dialog.geometry().topLeft() - Dialog.frameGeometry().topLeft();
    Dialog.move(FrameTopLeft + QPoint(Frame.left(), Frame.top()) - Known);
}

} // namespace DialogWindow
