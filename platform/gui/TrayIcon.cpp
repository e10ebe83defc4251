#include "platform/gui/TrayIcon.h"

#include "platform/base/MessageManager.h"
#include "platform/base/WindowSystem.h"
#include "platform/gui/MenuCaption.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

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
} // namespace

TTrayIcon::TTrayIcon(QMenu *MenuBar)
{
    FIcon.setIcon(ApplicationIcon());
    FIcon.setToolTip(QStringLiteral("Vomelta"));
    FIcon.setContextMenu(MenuBar);
    connect(&FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
        if (Reason == QSystemTrayIcon::Trigger)
            RequestDockMenu();
    });
    // Queued: the icon's windows are not made or destroyed inside Qt's event handling.
    connect(&WindowSystem(), &TWindowSystem::SystemTrayChanged, this, &TTrayIcon::Refresh, Qt::QueuedConnection);
    Refresh();
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetTrayAvailableSource(std::function<bool()> ASource)
{
    TrayAvailableSource() = std::move(ASource);
}

void TTrayIcon::Refresh()
{
    // Where the window system tells whether a tray shows icons now, its word counts: Qt's
    // own answer may still name a tray that has just gone.
    const std::optional<bool> Told = WindowSystem().SystemTrayPresent();
    const bool Available = TrayAvailableSource() ? TrayAvailableSource()()
                         : Told                  ? *Told
                                                 : QSystemTrayIcon::isSystemTrayAvailable();
    // QSystemTrayIcon docks only into a tray that exists when it is shown: a tray host that
    // starts later gets the icon from a new show.
    FIcon.hide();
    if (Available)
        FIcon.show();
    if (Available == FInTray)
        return;
    FInTray = Available;
    Q_EMIT InTrayChanged(FInTray);
}

void TTrayIcon::RequestDockMenu()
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
    FDockMenu->popup(QCursor::pos());
}
