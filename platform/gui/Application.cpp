#include "platform/gui/Application.h"

#include "platform/base/QuitSignals.h"
#include "platform/base/UserDefaults.h"
#include "platform/base/WindowSystem.h"
#include "platform/gui/WindowSystemChoice.h"

#include <QApplication>
#include <QSessionManager>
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
