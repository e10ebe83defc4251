#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

// Tells when an X selection changes hands: a tray host or a compositing manager that
// starts, goes or is replaced. Where the application does not run on X11, nothing is
// ever reported.
class TSelectionWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TSelectionWatch)

public:
    // Selection: an atom name; "%1" in it stands for the application's X screen number.
    explicit TSelectionWatch(const QByteArray &Selection, QObject *Parent = nullptr);
    ~TSelectionWatch() override;

    // Whether the selection can be watched here at all (an X11 display).
    bool Watching() const { return FWatching; }
    // Whether a client owns the selection now; asks the X server.
    bool HasOwner() const;

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

Q_SIGNALS:
    // Queued: sent from the event loop after the X event, never from inside Qt's event handling.
    void OwnerChanged();

private:
    quint32 FSelection = 0;
    quint8 FFirstXFixesEvent = 0;
    bool FWatching = false;
};
