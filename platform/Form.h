#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

// A borderless, transparent top-level window: only what is painted shows. Stands
// for the platform form with its native window attributes.
class TForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm)

public:
    TForm();
    ~TForm() override;

    // Position of the window in screen coordinates.
    int Left() const { return x(); }
    int Top() const { return y(); }
    void SetLeft(int Value) { move(Value, y()); }
    void SetTop(int Value) { move(x(), Value); }

    void SetClientSize(int Width, int Height) { resize(Width, Height); }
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

    // Where the window system cannot blend, cuts the window to Picture's painted pixels.
    void ShapeToPicture(const QImage &Picture);

protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;
    void contextMenuEvent(QContextMenuEvent *Event) override;

private:
    void SetFlagKeepingShown(Qt::WindowType Flag, bool On);

    bool FMovableByBackground = false;
    // Set while the window is moved by hand, where the window system refused to move it.
    std::optional<QPoint> FDragOffset;
};
