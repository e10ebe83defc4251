#include "platform/wayland/WaylandWindowSystem.h"

#include <QEvent>
#include <QEventLoop>
#include <QRegion>
#include <QTimer>
#include <QWindow>

#include <set>

namespace {

// Qt delivers an update request only once the window's pending frame callback has come
// back: waiting for one per window leaves nothing in flight. Bounded, since a compositor
// may hold back the answer for a window it does not show.
class TPendingFrames final : public QObject
{
public:
    explicit TPendingFrames(const QList<QWindow *> &Windows)
    {
        for (QWindow *Window : Windows) {
            if (!Window || !Window->handle() || !Window->isVisible())
                continue;
            Window->installEventFilter(this);
            FWaiting.insert(Window);
            Window->requestUpdate();
        }
    }

    void Wait()
    {
        if (FWaiting.empty())
            return;
        QTimer::singleShot(500, &FLoop, &QEventLoop::quit);
        FLoop.exec(QEventLoop::ExcludeUserInputEvents);
    }

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::UpdateRequest && FWaiting.erase(static_cast<QWindow *>(Watched)) > 0) {
            Watched->removeEventFilter(this);
            if (FWaiting.empty())
                FLoop.quit();
        }
        return false;
    }

private:
    std::set<QWindow *> FWaiting;
    QEventLoop FLoop;
};

} // namespace

TWaylandWindowSystem::~TWaylandWindowSystem() = default;

void TWaylandWindowSystem::ClickThroughSet(QWindow &Window, bool On, bool)
{
    // WORKAROUND(Qt 6.4, wayland): the Wayland plugin sends no input region for
    // Qt::WindowTransparentForInput. A mask on the native window (not on the widget, whose
    // painting it would clip) becomes the surface's input region; a region outside the
    // surface leaves it none, while an empty mask would mean the whole surface.
    Window.setMask(On ? QRegion(-1, -1, 1, 1) : QRegion());
}

void TWaylandWindowSystem::BeforeWindowsGo(const QList<QWindow *> &Windows)
{
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // WORKAROUND(Qt 6.4, wayland): the plugin handles a frame callback on its own thread
    // without the lock that destroying the window takes; a window destroyed while the
    // compositor's answer arrives aborts the process in libwayland ("wl_proxy_unref:
    // Assertion `proxy->refcount > 0' failed"; qtwayland change 445585, in Qt 6.5).
    TPendingFrames(Windows).Wait();
    // Qt may deliver the first answer while its thread is still finishing with the callback;
    // nothing is in flight any more, so a second round only lets that thread get done.
    TPendingFrames(Windows).Wait();
#else
    Q_UNUSED(Windows);
#endif
}
