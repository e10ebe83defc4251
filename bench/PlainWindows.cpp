// The reference for bench_startup: what a plain Qt program pays for the same number of
// windows. One frameless, translucent window per task, of a task's size and at its place,
// each with a picture drawn once and copied at each paint, and a one-second timer that
// does nothing. SIGTERM ends it the way it ends the program.
#include "platform/base/QuitSignals.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace {

class TPlainWindow final : public QWidget
{
public:
    explicit TPlainWindow(int Index)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        // A task of scale 0.35 with no sub text, where the benchmark stores it.
        resize(209, 69);
        move((Index % 20) * 60, (Index / 20 % 36) * 20);
        FTimer.setInterval(1000);
        connect(&FTimer, &QTimer::timeout, this, [this] { ++FTicks; });
        FTimer.start();
    }

protected:
    void showEvent(QShowEvent *) override
    {
        const qreal Scale = devicePixelRatioF();
        FPicture = QImage(size() * Scale, QImage::Format_ARGB32_Premultiplied);
        FPicture.setDevicePixelRatio(Scale);
        FPicture.fill(Qt::transparent);
        QPainter Canvas(&FPicture);
        Canvas.setRenderHint(QPainter::Antialiasing);
        Canvas.setBrush(QColor(0xFE, 0, 0, 0xC0));
        Canvas.setPen(Qt::NoPen);
        Canvas.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter Canvas(this);
        Canvas.drawImage(QPointF(0, 0), FPicture);
    }

private:
    QTimer FTimer;
    QImage FPicture;
    int FTicks = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication App(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const int Count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1;
    TQuitSignals Quit([] { QCoreApplication::exit(0); });
    std::vector<std::unique_ptr<TPlainWindow>> Windows;
    for (int I = 0; I < Count; ++I) {
        Windows.push_back(std::make_unique<TPlainWindow>(I));
        Windows.back()->show();
    }
    const int Result = QApplication::exec();
    while (!Windows.empty())
        Windows.pop_back();
    return Result;
}
