#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class QAction;
class QMenu;

// A menu tree exported on D-Bus as com.canonical.dbusmenu, the menu a StatusNotifier host
// draws itself. The items stay the application's own: their texts and states are read
// when the host asks, a click runs the item, and every change below the menu tells the
// host to read it again.
class TDBusMenu final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TDBusMenu)

public:
    // Bus: the name of an open QDBusConnection, or empty for the session bus.
    TDBusMenu(const QString &Bus, const QString &Path, QMenu *Menu, QObject *Parent);
    ~TDBusMenu() override;

    QMenu *Menu() const { return FMenu; }
    uint Revision() const { return FRevision; }
    // The item with that id (0 is the menu itself); null when it has gone.
    QAction *Item(int Id) const { return FItems.value(Id); }
    int IdOf(QAction *Item);
    // Runs the item as a click does, once the host has its answer.
    bool Click(int Id);

Q_SIGNALS:
    void LayoutUpdated(uint Revision, int Parent);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Watch(QMenu *Menu);

    QString FBus;
    QString FPath;
    QPointer<QMenu> FMenu;
    QHash<int, QPointer<QAction>> FItems;
    QHash<QAction *, int> FIds;
    QSet<QObject *> FWatched;
    int FNextId = 1;
    uint FRevision = 1;
    bool FUpdatePending = false;
};
