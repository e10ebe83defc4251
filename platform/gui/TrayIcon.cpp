#include "platform/gui/TrayIcon.h"

#include "platform/gui/MainMenu.h"
#include "platform/base/MessageManager.h"
#include "platform/x11/X11SelectionWatch.h"

#include <QApplication>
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
    : FTrayWatch(new TX11SelectionWatch(QByteArrayLiteral("_NET_SYSTEM_TRAY_S%1"), this))
{
    FIcon.setIcon(ApplicationIcon());
    FIcon.setToolTip(QStringLiteral("Vomelta"));
    FIcon.setContextMenu(MenuBar);
    connect(&FIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason Reason) {
        if (Reason == QSystemTrayIcon::Trigger)
            RequestDockMenu();
    });
    // Queued: the icon's windows are not made or destroyed inside Qt's event handling.
    connect(FTrayWatch, &TX11SelectionWatch::Changed, this, &TTrayIcon::Refresh, Qt::QueuedConnection);
    Refresh();
}

TTrayIcon::~TTrayIcon() = default;

void TTrayIcon::SetTrayAvailableSource(std::function<bool()> ASource)
{
    TrayAvailableSource() = std::move(ASource);
}

void TTrayIcon::Refresh()
{
    // On X11 the server says whether a tray host holds the tray selection now; Qt's own
    // answer may still name a tray that has just gone.
    const bool Available = TrayAvailableSource()  ? TrayAvailableSource()()
                         : FTrayWatch->Watching() ? FTrayWatch->Owned()
                                                  : QSystemTrayIcon::isSystemTrayAvailable();
    // QSystemTrayIcon docks only into a tray that exists when it is shown: a tray host that
    // starts later gets the icon from a new show.
    FIcon.hide();
    if (Available) {
        FIcon.show();
        // The window that Qt docks into an X11 tray has no title of its own; trays that
        // list their icons by name would show the program's file name.
        for (QWidget *Window : QApplication::topLevelWidgets())
            if (Window->objectName() == QLatin1String("QSystemTrayIconSys"))
                Window->setWindowTitle(QStringLiteral("Vomelta"));
    }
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
