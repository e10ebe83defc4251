#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <optional>

class QMenu;

// A borderless, transparent top-level window: only what is painted shows. Stands
// for the platform form with its native window attributes.
class TForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm)

public:
    TForm();
    ~TForm() override;

    // Position of the window in device pixels (on X11 the pixels of the X screen), a unit
    // that stays put when the display scale changes. Reads give the position last set,
    // until the user moves the window, by any means, once it is shown: where the window
    // system shows it when it maps it (onto a screen, where a window manager chose) is not
    // the user's.
    int Left() const { return Position().x(); }
    int Top() const { return Position().y(); }
    void SetLeft(int Value);
    void SetTop(int Value);

    void SetClientSize(int Width, int Height);
    float BackingScale() const { return float(devicePixelRatioF()); }

    bool StayOnTop() const { return windowFlags().testFlag(Qt::WindowStaysOnTopHint); }
    void SetStayOnTop(bool Value);
    bool IgnoresMouseEvents() const { return windowFlags().testFlag(Qt::WindowTransparentForInput); }
    void SetIgnoresMouseEvents(bool Value);
    bool MovableByWindowBackground() const { return FMovableByBackground; }
    void SetMovableByWindowBackground(bool Value) { FMovableByBackground = Value; }
    // The native window keeps the exact opacity; QWidget::windowOpacity() rounds it to 8 bits.
    qreal AlphaValue() const;
    void SetAlphaValue(qreal Value) { setWindowOpacity(Value); }

    // Shows the window and makes it the active one.
    void Show();
    void Activate();
    // Off the application's list at once, destroyed later from the event loop.
    void Release();

    // Shows only Picture's painted pixels (device pixels, the whole client area), and lets
    // only those take clicks; kept, so that the window follows a change of compositor.
    void ShapeToPicture(const QImage &Picture);

protected:
    // What the right button opens on the window; nothing by default.
    virtual QMenu *ContextMenu() const { return nullptr; }

    void showEvent(QShowEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;
    void moveEvent(QMoveEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // False when the flags were already so.
    bool SetFlagsKeepingShown(Qt::WindowFlags Changed, bool On);
    // The native window once it exists; null before.
    QWindow *NativeWindow() const;
    void Reshape();
    QPoint Position() const;
    // Shows the window at its position, or where the user can reach it.
    void PlaceOnScreen();
    // The window system has just mapped the window.
    void Mapped();

    // As set, in device pixels.
    QPoint FPosition;
    // Where PlaceOnScreen put the window, in Qt's logical pixels.
    QPoint FPlaced;
    bool FPlacing = false;
    // Where the window system showed the window when it mapped it, in logical pixels.
    std::optional<QPoint> FShownAt;
    bool FExposed = false;
    bool FMovedByUser = false;
    // The window manager moves the window for the user from the last press on.
    bool FSystemMove = false;
    bool FMovableByBackground = false;
    QImage FPicture;
    // FPicture's painted pixels, in device pixels: what the user can take hold of.
    QList<QRect> FPainted;

    // A left-button press on a window that moves by its background. The move starts only
    // once the pointer has gone past the drag distance with the button still down: a tap
    // must not hand the pointer to the window manager.
    enum class TDragMode { Pending, System, ByHand };
    struct TDrag
    {
        QPointF PressAt; // inside the window
        QPoint PressGlobal;
        QPoint Origin;
        TDragMode Mode = TDragMode::Pending;
    };
    std::optional<TDrag> FDrag;
};
