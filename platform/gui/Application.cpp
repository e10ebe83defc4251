#include "platform/gui/Application.h"

#include "platform/base/QuitSignals.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/WindowSystem.h"
#include "platform/gui/WindowSystemChoice.h"

#include <QApplication>
#include <QSessionManager>
#include <QThread>
#include <QWindow>

#include <algorithm>

TApplication::TApplication(QObject *parent)
    : QObject(parent)
{
    // The one place where the platform's window system is chosen; a test may have set its own.
    if (!WindowSystemChosen())
        SetWindowSystem(PlatformWindowSystem());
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
    // Before the event loop (from the window system's events taken while the forms are
    // made) there is no loop for exit() to end: Run then does not start one.
    if (QThread::currentThread()->loopLevel() == 0)
        FTerminated = true;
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
    const int Result = FTerminated ? 0 : QCoreApplication::exec();
    FTerminated = false;
    QList<QWindow *> Windows;
    for (const auto &Form : FForms) {
        // Nothing is painted any more: no new frame is asked for while the windows go.
        Form->setUpdatesEnabled(false);
        if (QWindow *Native = Form->windowHandle())
            Windows.append(Native);
    }
    WindowSystem().BeforeWindowsGo(Windows);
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
