#include "platform/gui/Form.h"

#include "platform/gui/Application.h"
#include "platform/base/PaintedArea.h"
#include "platform/base/Placement.h"
#include "platform/base/WindowSystem.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <vector>

namespace {

Placement::TScreenArea AreaOf(const QScreen &Screen)
{
    Placement::TScreenArea Area;
    Area.Origin = Screen.geometry().topLeft();
    Area.Ratio = Screen.devicePixelRatio();
    const QRect Available = Screen.availableGeometry();
    Area.Available = QRect(Placement::ToDevice(Available.topLeft(), Area),
                           QSize(int(std::lround(Available.width() * Area.Ratio)),
                                 int(std::lround(Available.height() * Area.Ratio))));
    return Area;
}

} // namespace

// An ordinary window, not a utility window (Qt::Tool): kwin hides the utility windows of
// every program but the active one. KeepOutOfTaskbar keeps the tasks out of the taskbars;
// the application's one entry is its tray icon.
TForm::TForm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&WindowSystem(), &TWindowSystem::BlendingChanged, this, [this] {
        Reshape();
        update();
    });
}

TForm::~TForm() = default;

// Qt's logical pixels change with QT_SCALE_FACTOR and Xft.dpi; device pixels do not, so
// the position is kept and stored in them and converted at each placement and reading.
QPoint TForm::Position() const
{
    if (!FMovedByUser || !WindowSystem().ReportsWindowPositions())
        return FPosition;
    const QScreen *On = screen();
    return On ? Placement::ToDevice(pos(), AreaOf(*On)) : pos();
}

void TForm::SetLeft(int Value)
{
    FPosition.setX(Value);
    FMovedByUser = false;
    PlaceOnScreen();
}

void TForm::SetTop(int Value)
{
    FPosition.setY(Value);
    FMovedByUser = false;
    PlaceOnScreen();
}

// A window of fixed size: tiling window managers (i3) float such windows, and none offers
// to resize it.
void TForm::SetClientSize(int Width, int Height)
{
    setFixedSize(Width, Height);
    if (!FMovedByUser)
        PlaceOnScreen();
}

void TForm::PlaceOnScreen()
{
    std::vector<Placement::TScreenArea> Areas;
    for (const QScreen *Screen : QGuiApplication::screens())
        Areas.push_back(AreaOf(*Screen));
    int Index = -1;
    const QPoint Device = Placement::Reachable(FPosition, size(), Areas, FPainted, &Index);
    FPlaced = Index >= 0 ? Placement::ToLogical(Device, Areas[std::size_t(Index)]) : Device;
    FPlacing = true;
    move(FPlaced);
    FPlacing = false;
}

// Moves by the program (the drag below included) count, and every move that the window
// system reports once it has shown the window: a drag, the window manager's keyboard
// move, a tool. Where it shows the window when it maps it is its own choice (onto a
// screen, out of a panel, i3's frame), and that is no reason to store a position.
void TForm::moveEvent(QMoveEvent *Event)
{
    QWidget::moveEvent(Event);
    if (FPlacing || pos() == FPlaced || pos() == FShownAt)
        return;
    if (!Event->spontaneous() || FExposed || FSystemMove || WindowSystem().PointerButtonHeld())
        FMovedByUser = true;
}

bool TForm::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == windowHandle() && Event->type() == QEvent::Expose) {
        const bool Exposed = windowHandle()->isExposed();
        if (Exposed && !FExposed)
            Mapped();
        FExposed = Exposed;
    }
    return QWidget::eventFilter(Watched, Event);
}

void TForm::Mapped()
{
    QWindow *Native = NativeWindow();
    const QScreen *On = screen();
    if (!Native || !On || FMovedByUser)
        return;
    // The server's word: the window manager may tell Qt where it put the window only later.
    const std::optional<QPoint> Shown = WindowSystem().ShownPosition(*Native);
    if (!Shown)
        return;
    FShownAt = Placement::ToLogical(*Shown, AreaOf(*On));
    // WORKAROUND(window manager): i3 maps a frameless floating window off its place by the
    // border and title bar that it does not draw; a window manager that placed the window
    // elsewhere is asked once more at each map.
    if (*FShownAt != FPlaced)
        WindowSystem().RequestPosition(*Native, Placement::ToDevice(FPlaced, AreaOf(*On)));
}

QWindow *TForm::NativeWindow() const
{
    return testAttribute(Qt::WA_WState_Created) ? windowHandle() : nullptr;
}

bool TForm::SetFlagsKeepingShown(Qt::WindowFlags Changed, bool On)
{
    const Qt::WindowFlags Old = windowFlags();
    const Qt::WindowFlags Flags = On ? Old | Changed : Old & ~Changed;
    if (Flags == Old)
        return false;
    if (QWindow *Native = windowHandle()) {
        // WORKAROUND(Qt 6.4): QWidget::setWindowFlags() re-parents the widget and so hides a
        // shown window (as documented). QWindow::setFlags() keeps it shown and in place, with
        // the other attributes; overrideWindowFlags() keeps the widget's copy in step.
        overrideWindowFlags(Flags);
        Native->setFlags(Flags);
    } else {
        setWindowFlags(Flags);
    }
    if (QWindow *Native = NativeWindow())
        WindowSystem().StackUnmanaged(*Native);
    // Qt sets the input area of its own when click-through changes.
    Reshape();
    return true;
}

void TForm::SetStayOnTop(bool Value)
{
    SetFlagsKeepingShown(Qt::WindowStaysOnTopHint, Value);
}

void TForm::SetIgnoresMouseEvents(bool Value)
{
    const bool Changed = SetFlagsKeepingShown(WindowSystem().ClickThroughFlags(), Value);
    if (QWindow *Native = NativeWindow())
        WindowSystem().ClickThroughSet(*Native, Value, Changed);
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
    FPicture = Picture;
    FPainted = PaintedArea(Picture, 1);
    Reshape();
    // The picture tells whether the user can take hold of the window where it stands.
    if (!FMovedByUser)
        PlaceOnScreen();
}

void TForm::Reshape()
{
    QWindow *Native = NativeWindow();
    if (Native && !FPicture.isNull())
        WindowSystem().ShapeToPicture(*Native, FPicture, IgnoresMouseEvents());
}

void TForm::showEvent(QShowEvent *Event)
{
    // The native window exists and is not mapped yet: the states are read at the map.
    if (QWindow *Native = NativeWindow())
        WindowSystem().KeepOutOfTaskbar(*Native);
    QWidget::showEvent(Event);
    if (QWindow *Native = windowHandle())
        Native->installEventFilter(this);
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (QWindow *Native = NativeWindow())
                WindowSystem().StackUnmanaged(*Native);
        },
        Qt::QueuedConnection);
}

void TForm::mousePressEvent(QMouseEvent *Event)
{
    if (!FMovableByBackground || Event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(Event);
        return;
    }
    Event->accept();
    FSystemMove = false;
    FDrag = TDrag{Event->position(), Event->globalPosition().toPoint(), pos()};
}

void TForm::mouseMoveEvent(QMouseEvent *Event)
{
    if (!FDrag || !(Event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(Event);
        return;
    }
    Event->accept();
    const QPoint Now = Event->globalPosition().toPoint();
    if (FDrag->Mode == TDragMode::Pending) {
        if ((Now - FDrag->PressGlobal).manhattanLength() < QApplication::startDragDistance())
            return;
        QWindow *Native = NativeWindow();
        FSystemMove = Native && WindowSystem().StartSystemMove(*Native, FDrag->PressAt);
        FDrag->Mode = FSystemMove ? TDragMode::System : TDragMode::ByHand;
    }
    if (FDrag->Mode == TDragMode::ByHand)
        move(FDrag->Origin + Now - FDrag->PressGlobal);
}

void TForm::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton && FDrag) {
        // The release came here, so the window manager has not taken the pointer yet.
        if (FDrag->Mode == TDragMode::System && NativeWindow())
            WindowSystem().CancelSystemMove(*NativeWindow());
        FDrag.reset();
    }
    QWidget::mouseReleaseEvent(Event);
}

void TForm::contextMenuEvent(QContextMenuEvent *Event)
{
    if (QMenu *Menu = ContextMenu()) {
        Event->accept();
        Menu->popup(Event->globalPos());
        return;
    }
    QWidget::contextMenuEvent(Event);
}
