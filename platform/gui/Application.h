#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TQuitSignals;

// The application object: owns the forms in the order of their creation and
// destroys them newest first when the run ends, so every task window still finds
// its submenu and the task menu when it goes.
class TApplication final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TApplication)

public:
    explicit TApplication(QObject *parent);
    ~TApplication() override;

    template<class TFormClass, class... TArgs>
    TFormClass *CreateForm(TArgs &&...Args)
    {
        auto Form = std::make_unique<TFormClass>(std::forward<TArgs>(Args)...);
        TFormClass *Result = Form.get();
        AddForm(std::move(Form));
        return Result;
    }

    // Screen.Forms: every form the application owns, oldest first.
    QList<QWidget *> Forms() const;
    int FormCount() const { return int(FForms.size()); }

    QWidget *MainForm() const { return FMainForm; }
    void SetMainForm(QWidget *Form) { FMainForm = Form; }

    // Takes the form off the list at once; it is destroyed from the event loop.
    void Release(QWidget *Form);
    // Ends the event loop; Run then destroys the forms.
    void Terminate();
    // The event loop. SIGINT, SIGTERM and the end of the session end it like Terminate,
    // also when they arrive before it starts, while the forms are being made.
    int Run();
    // What a session manager asks for before a logout, which the user may still cancel:
    // what must survive the session is stored and the run goes on. The session ends the
    // run later, if it really ends.
    void SetOnCommitData(std::function<void()> Store) { FOnCommitData = std::move(Store); }
    void CommitData();
    void DestroyForms();
    // Handles what the window system has sent so far (exposures, configuration, focus) and
    // what that asks for, before the event loop runs: no input, no signals.
    void TakeWindowSystemEvents();

private:
    void AddForm(std::unique_ptr<QWidget> Form);
    std::unique_ptr<QWidget> TakeForm(QObject *Form);

    std::vector<std::unique_ptr<QWidget>> FForms;
    QPointer<QWidget> FMainForm;
    bool FTerminated = false;
    std::unique_ptr<TQuitSignals> FQuitSignals;
    std::function<void()> FOnCommitData;
};

// The one application object, made on first use as a child of the QApplication.
TApplication &Application();
