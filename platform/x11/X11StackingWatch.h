#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Follows the window manager's stacking of the windows it manages (the root's
// _NET_CLIENT_LIST and _NET_CLIENT_LIST_STACKING): a desktop icon window that appears, or
// any window that the window manager raises or lowers, is seen at once. Where the
// application does not run on X11, nothing is ever reported.
class TX11StackingWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TX11StackingWatch)

public:
    explicit TX11StackingWatch(QObject *Parent);
    ~TX11StackingWatch() override;

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

Q_SIGNALS:
    // Sent from inside Qt's event handling.
    void Changed();

private:
    quint32 FRoot = 0;
    quint32 FClients = 0;
    quint32 FStacking = 0;
};
