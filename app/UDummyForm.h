#pragma once

#include "platform/gui/Form.h"
#include "platform/gui/MainMenu.h"

class QAction;
class QMenu;

// The root form: never seen, takes no mouse event, owns the menu bar with the task
// menu under which every task window hangs its submenu.
class TDummyForm final : public TForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDummyForm)

public:
    TDummyForm();
    ~TDummyForm() override;

    QMenu *TaskMenu() const { return FTaskMenu; }
    TMainMenu *MainMenu() const { return FMainMenu; }

protected:
    void showEvent(QShowEvent *Event) override;

private:
    void FormCreate();
    void FormShow();
    void miNewClick(QObject *Sender);
    void miExitClick(QObject *Sender);
    void SubscribeDockListeners();

    TMainMenu *FMainMenu = nullptr;
    QMenu *FTaskMenu = nullptr;

};

// The one root form; set while it exists.
extern TDummyForm *DummyForm;

// Makes one item under Parent (the menu bar or a menu): a menu of its own when
// Parent is the menu bar, else an item; "-" is a separator. Returns its action.
QAction *AddMenu(QWidget *Parent, const QString &Text, const QString &ShortCutText, const TNotifyEvent &OnClick);

// Every item below the three top-level menus takes Value; the top-level menus keep theirs.
void EnableChildMenus(bool Value);

// Every task window but Form at half opacity; all at full opacity when Form is null.
void HighlightForm(QWidget *Form);
