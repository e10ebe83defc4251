#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Follows the owner of _NET_WM_CM_S0 through XFixes selection notifications, so that a
// compositing manager that starts or stops while the application runs is seen at once.
class TX11CompositorWatch final : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TX11CompositorWatch)

public:
    explicit TX11CompositorWatch(QObject *Parent);
    ~TX11CompositorWatch() override;

    bool Running() const { return FRunning; }

    bool nativeEventFilter(const QByteArray &EventType, void *Message, qintptr *Result) override;

Q_SIGNALS:
    void Changed(bool Running);

private:
    bool FRunning = true;
    quint32 FSelection = 0;
    // The first event code of XFixes; 0 where the server lacks it.
    quint8 FFirstEvent = 0;
};
