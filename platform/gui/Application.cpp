#include "platform/gui/Application.h"

#include "platform/base/QuitSignals.h"
#include "platform/base/UserDefaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QSessionManager>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <set>

namespace {

// WORKAROUND: Qt 6.4's Wayland plugin handles a frame callback on its own thread without
// the lock that destroying the window takes; a window destroyed while the compositor's
// answer is arriving aborts the process in libwayland ("wl_proxy_unref: Assertion
// `proxy->refcount > 0' failed"; fixed upstream by qtwayland change 445585). Qt delivers an
// update request only once the pending frame callback has come back, so waiting for one
// per window leaves nothing in flight. Bounded: a compositor may hold back the answer
// for a window it does not show.
class TPendingFrames final : public QObject
{
public:
    explicit TPendingFrames(const QList<QWidget *> &Forms)
    {
        for (QWidget *Form : Forms) {
            QWindow *Native = Form ? Form->windowHandle() : nullptr;
            if (!Native || !Native->handle() || !Native->isVisible())
                continue;
            // Nothing is painted any more: no new frame is asked for while waiting.
            Form->setUpdatesEnabled(false);
            Native->installEventFilter(this);
            FWaiting.insert(Native);
            Native->requestUpdate();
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

void AwaitPendingFrames(const QList<QWidget *> &Forms)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    TPendingFrames(Forms).Wait();
    // Qt may deliver the first answer while its thread is still finishing with the callback;
    // nothing is in flight any more, so a second round only lets that thread get done.
    TPendingFrames(Forms).Wait();
}

} // namespace

TApplication::TApplication(QObject *parent)
    : QObject(parent)
{
    // Closing the last task window leaves the application running with its menus.
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { Terminate(); });
    FQuitSignals = std::make_unique<TQuitSignals>([this] { Terminate(); });
}

TApplication::~TApplication()
{
    DestroyForms();
}

QList<QWidget *> TApplication::Forms() const
{
    QList<QWidget *> Result;
    Result.reserve(qsizetype(FForms.size()));
    for (const auto &Form : FForms)
        Result.append(Form.get());
    return Result;
}

void TApplication::AddForm(std::unique_ptr<QWidget> Form)
{
    // A form deleted by anyone else must not be deleted a second time.
    connect(Form.get(), &QObject::destroyed, this, [this](QObject *Gone) { TakeForm(Gone).release(); });
    FForms.push_back(std::move(Form));
}

std::unique_ptr<QWidget> TApplication::TakeForm(QObject *Form)
{
    const auto It = std::find_if(FForms.begin(), FForms.end(),
                                 [Form](const std::unique_ptr<QWidget> &Owned) { return Owned.get() == Form; });
    if (It == FForms.end())
        return {};
    std::unique_ptr<QWidget> Result = std::move(*It);
    FForms.erase(It);
    return Result;
}

void TApplication::Release(QWidget *Form)
{
    if (auto Owned = TakeForm(Form))
        Owned.release()->deleteLater();
}

void TApplication::Terminate()
{
    // Before the event loop (from the window system's events taken while the forms are
    // made) there is no loop for exit() to end: Run then does not start one.
    if (QThread::currentThread()->loopLevel() == 0)
        FTerminated = true;
    // exit() rather than quit(): quit() first closes every window and lets any refuse.
    QCoreApplication::exit(0);
}

int TApplication::Run()
{
    const int Result = FTerminated ? 0 : QCoreApplication::exec();
    FTerminated = false;
    AwaitPendingFrames(Forms());
    DestroyForms();
    return Result;
}

void TApplication::DestroyForms()
{
    // Each window stores its position as it goes; the store writes them all in one go
    // when the last has gone. Written as they come, a thousand windows would rewrite
    // the whole file again and again.
    const UserDefaults::DeferredSynchronize Together(UserDefaults::DeferredSynchronize::UntilTheEnd);
    // Off the screen oldest first, from the bottom of the stack up: nothing lies beneath
    // a window that goes then. From the top down, the X server would work out anew what
    // shows of every shaped window below each, which grows with the square of their number.
    for (const auto &Form : FForms)
        if (Form->isVisible())
            Form->hide();
    while (!FForms.empty()) {
        std::unique_ptr<QWidget> Newest = std::move(FForms.back());
        FForms.pop_back();
        // Off the list already: the search for it would only walk all the others.
        disconnect(Newest.get(), &QObject::destroyed, this, nullptr);
        Newest.reset();
    }
}

void TApplication::TakeWindowSystemEvents()
{
    // Left queued while many windows are made, the events pile up: a shaped window's map
    // alone brings one exposure per rectangle of its shape, and Qt searches the whole queue
    // for each. A quit signal waits for the event loop, which then ends at once.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers);
}

TApplication &Application()
{
    static QPointer<TApplication> Instance;
    if (!Instance)
        Instance = new TApplication(QCoreApplication::instance());
    return *Instance;
}
