#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

// Follows the owner of an X selection through XFixes notifications: a tray host or a
// compositing manager that starts, goes or is replaced while the application runs is
// seen at once. Where the application does not run on X11, nothing is ever reported.
class TX11SelectionWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TX11SelectionWatch)

public:
    // Selection: an atom name; "%1" in it stands for the application's X screen number.
    TX11SelectionWatch(const QByteArray &Selection, QObject *Parent);
    ~TX11SelectionWatch() override;

    // Whether changes of owner are reported here at all (an X server with XFixes).
    bool Watching() const { return FWatching; }
    // Whether a client owns the selection, as the server last said.
    bool Owned() const { return FOwned; }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

Q_SIGNALS:
    // At every change of hands, also from one owner straight to the next. Sent from inside
    // Qt's event handling: whatever makes or destroys windows connects queued.
    void Changed(bool Owned);

private:
    quint32 FSelection = 0;
    quint8 FFirstXFixesEvent = 0;
    bool FWatching = false;
    bool FOwned = false;
};
