#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusConnection;
class QDBusServiceWatcher;

// The application's icon in a D-Bus StatusNotifier tray (org.kde.StatusNotifierItem).
// It registers with the tray's watcher, again whenever a watcher comes back, and
// follows whether a host that shows items is registered there. Clicks on the icon come
// back as requests at a point of the screen.
class TStatusNotifierItem final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TStatusNotifierItem)

public:
    // Bus: the name of a connection already open (QDBusConnection's), or empty for the
    // session bus. MenuPath: where the item's menu is exported on it (com.canonical.dbusmenu).
    TStatusNotifierItem(const QString &Bus, const QIcon &Icon, const QString &Title, const QString &MenuPath,
                        QObject *Parent);
    ~TStatusNotifierItem() override;

    // Whether the bus was there when the item was made; else it never registers.
    bool OnBus() const { return FWatcher != nullptr; }
    // Whether a tray host shows the item now: the watcher took it and has a host.
    bool Shown() const { return FRegistered && FHostRegistered; }

    // Asked of the tray: a check that blocks, as at start, before anything is registered.
    static bool HostRegisteredNow(const QString &Bus);

Q_SIGNALS:
    void ShownChanged(bool Shown);
    // Where the host asks for them; a null point: at the pointer.
    void Activated(QPoint At);
    void ContextMenuRequested(QPoint At);

private Q_SLOTS:
    void HostsChanged();

private:
    void Register();
    void AskForHost();
    void SetState(bool Registered, bool HostRegistered);
    QDBusConnection Connection() const;

    QString FBus;
    QString FServiceName;
    QDBusServiceWatcher *FWatcher = nullptr;
    // Replies to questions asked of an earlier watcher are dropped.
    int FGeneration = 0;
    bool FRegistered = false;
    bool FHostRegistered = false;
};
