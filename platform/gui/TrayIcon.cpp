#include "platform/gui/TrayIcon.h"

#include "platform/base/MessageManager.h"
#include "platform/base/WindowSystem.h"
#include "platform/gui/DBusMenu.h"
#include "platform/gui/MenuCaption.h"
#include "platform/gui/StatusNotifierItem.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

QIcon ApplicationIcon()
{
    QPixmap Picture(64, 64);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xFE, 0x00, 0x00));
    Painter.drawRoundedRect(QRectF(4, 4, 56, 56), 10, 10);
    Painter.setBrush(QColor(0x00, 0x00, 0x00, 0xB2));
    Painter.drawPolygon(QPolygonF({QPointF(14, 22), QPointF(50, 14), QPointF(50, 30), QPointF(14, 38)}));
    Painter.setBrush(Qt::white);
    Painter.drawRect(QRectF(10, 44, 44, 8));
    return QIcon(Picture);
}

namespace {
std::function<bool()> &TrayAvailableSource()
{
    static std::function<bool()> Instance;
    return Instance;
}

QString &StatusNotifierBus()
{
    static QString Instance;
    return Instance;
}

QPoint AtOrAtPointer(QPoint At)
{
    return At.isNull() ? QCursor::pos() : At;
}
} // namespace

TTrayIcon::TTrayIcon(QMenu *MenuBar)
    : FMenuBar(MenuBar)
    , FBus(StatusNotifierBus())
    , FStatusNotifier(new TStatusNotifierItem(FBus, ApplicationIcon(), QStringLiteral("Vomelta"),
                                              QStringLiteral("/MenuBar"), this))
{
    // Registered before the event loop lets a host read the item, which names it.
    new TDBusMenu(FBus, QStringLiteral("/MenuBar"), MenuBar, this);
    connect(FStatusNotifier, &TStatusNotifierItem::Activated, this, &TTrayIcon::RequestDockMenu);
    connect(FStatusNotifier, &TStatusNotifierItem::ContextMenuRequested, this,
            [this](QPoint At) { FMenuBar->popup(AtOrAtPointer(At)); });
    // Queued: the icon's windows are not made or destroyed inside Qt's event handling.
    connect(FStatusNotifier, &TStatusNotifierItem::ShownChanged, this, &TTrayIcon::Refresh, Qt::QueuedConnection);
    connect(&WindowSystem(), &TWindowSystem::SystemTrayChanged, this, &TTrayIcon::Refresh, Qt::QueuedConnection);
    Refresh();
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetTrayAvailableSource(std::function<bool()> ASource)
{
    TrayAvailableSource() = std::move(ASource);
}

void TTrayIcon::SetStatusNotifierBus(const QString &Bus)
{
    StatusNotifierBus() = Bus;
}

void TTrayIcon::Refresh()
{
    const bool StatusNotifierShown = FStatusNotifier->Shown();
    // Where the window system tells whether an X11 tray shows icons now, its word counts:
    // Qt's own answer may still name a tray that has just gone. Elsewhere Qt is asked, but
    // only where no StatusNotifier tray can be reached: there Qt would answer for one.
    const std::optional<bool> Told = WindowSystem().SystemTrayPresent();
    const bool OtherTray = TrayAvailableSource() ? TrayAvailableSource()()
                         : Told                  ? *Told
                                                 : !FStatusNotifier->OnBus() && QSystemTrayIcon::isSystemTrayAvailable();
    const bool Available = ShowInTray(OtherTray && !StatusNotifierShown) || StatusNotifierShown;
    if (Available == FInTray)
        return;
    FInTray = Available;
    Q_EMIT InTrayChanged(FInTray);
}

bool TTrayIcon::ShowInTray(bool Available)
{
    if (FIcon)
        FIcon->hide();
    if (!Available)
        return false;
    // WORKAROUND(Qt 6.4): QSystemTrayIcon goes through D-Bus for good, and never into an
    // X11 tray, when a StatusNotifier host is there as it is first made (Qt asks once per
    // process); the host would then show that icon beside ours. Made only while none is.
    // (github.com/Alexays/Waybar/issues/483: the answer is asked once, when the icon is made)
    if (!FIcon) {
        if (TStatusNotifierItem::HostRegisteredNow(FBus))
            return false;
        FIcon = std::make_unique<QSystemTrayIcon>(ApplicationIcon());
        FIcon->setToolTip(QStringLiteral("Vomelta"));
        FIcon->setContextMenu(FMenuBar);
        connect(FIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
            if (Reason == QSystemTrayIcon::Trigger)
                RequestDockMenu();
        });
    }
    // QSystemTrayIcon docks only into a tray that exists when it is shown: a tray host that
    // starts later gets the icon from a new show.
    FIcon->show();
    return true;
}

void TTrayIcon::RequestDockMenu(QPoint At)
{
    TApplicationDockMenuMessage Request;
    TMessageManager::DefaultManager().SendMessage(Request);
    if (!Request.ReturnValue)
        return;

    // Built anew at every request; the previous one goes now.
    FDockMenu = std::make_unique<QMenu>(Request.ReturnValue->Title);
    for (const TDockMenuItem &Item : Request.ReturnValue->Items) {
        QAction *Entry = FDockMenu->addAction(MenuCaption(Item.Title));
        const quintptr Tag = Item.Tag;
        connect(Entry, &QAction::triggered, this, [Tag] {
            TMessageManager::DefaultManager().SendMessage(TApplicationMenuClickedMessage{Tag});
        });
    }
    FDockMenu->popup(AtOrAtPointer(At));
}
