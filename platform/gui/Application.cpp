#include "platform/gui/Application.h"

#include "platform/base/QuitSignals.h"
#include "platform/base/UserDefaults.h"

#include <QApplication>
#include <QEventLoop>
#include <QSessionManager>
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
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { CommitData(); });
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
    // exit() rather than quit(): quit() first closes every window and lets any refuse.
    QCoreApplication::exit(0);
}

void TApplication::CommitData()
{
    if (FOnCommitData)
        FOnCommitData();
}

int TApplication::Run()
{
    const int Result = QCoreApplication::exec();
    AwaitPendingFrames(Forms());
    DestroyForms();
    return Result;
}

void TApplication::DestroyForms()
{
    // Each window stores its position as it goes; written one by one, a thousand
    // windows would rewrite the whole file a thousand times. The store writes them
    // together, at least every tenth of a second, so a kill loses no more than that.
    const UserDefaults::DeferredSynchronize Together;
    while (!FForms.empty()) {
        std::unique_ptr<QWidget> Newest = std::move(FForms.back());
        FForms.pop_back();
        Newest.reset();
    }
}

TApplication &Application()
{
    static QPointer<TApplication> Instance;
    if (!Instance)
        Instance = new TApplication(QCoreApplication::instance());
    return *Instance;
}
