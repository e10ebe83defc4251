/*
 * Publishes the application's icon as a StatusNotifierItem on D-Bus. An adaptor exposes the item's
 * properties and turns the host's click calls into the item's signals. The item claims a
 * per-process name, asks the watcher to register it and, once that succeeds, asks whether a host
 * is registered. ShownChanged is emitted only when both hold or stop holding. A generation
 * counter, bumped whenever the watcher's name appears or vanishes, makes late replies meant for an
 * earlier watcher harmless.
 */
#include "platform/gui/StatusNotifierItem.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QtEndian>

namespace StatusNotifier {

// One picture of the icon: width, height and ARGB32 pixels in network byte order.
struct TIconPixmap
{
    int Width = 0;
    int Height = 0;
    // Width * Height * 4 bytes, one 32-bit pixel each, rows top to bottom.
    QByteArray Pixels;
};
using TIconPixmaps = QList<TIconPixmap>;

struct TToolTip
{
    QString IconName;
    TIconPixmaps Icon;
    QString Title;
    QString Text;
};

// Streamed as the D-Bus struct (iiay); the field order is the wire order, so it must not change.
QDBusArgument &operator<<(QDBusArgument &Out, const TIconPixmap &Pixmap)
{
    Out.beginStructure();
    Out << Pixmap.Width << Pixmap.Height << Pixmap.Pixels;
    Out.endStructure();
    return Out;
}

// qDBusRegisterMetaType needs both directions, so a reading operator exists even though the item
// only sends.
const QDBusArgument &operator>>(const QDBusArgument &In, TIconPixmap &Pixmap)
{
    In.beginStructure();
    In >> Pixmap.Width >> Pixmap.Height >> Pixmap.Pixels;
    In.endStructure();
    return In;
}

// Streamed as (sa(iiay)ss): icon name, pictures, title, text, in that order.
QDBusArgument &operator<<(QDBusArgument &Out, const TToolTip &Tip)
{
    Out.beginStructure();
    Out << Tip.IconName << Tip.Icon << Tip.Title << Tip.Text;
    Out.endStructure();
    return Out;
}

const QDBusArgument &operator>>(const QDBusArgument &In, TToolTip &Tip)
{
    In.beginStructure();
    In >> Tip.IconName >> Tip.Icon >> Tip.Title >> Tip.Text;
    In.endStructure();
    return In;
}

} // namespace StatusNotifier

// Needed so QVariant and qDBusRegisterMetaType accept the types; TIconPixmaps, being a QList,
// needs no declaration of its own.
Q_DECLARE_METATYPE(StatusNotifier::TIconPixmap)
Q_DECLARE_METATYPE(StatusNotifier::TToolTip)

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString ItemPath = QStringLiteral("/StatusNotifierItem");

// Renders the icon at sides 16, 32 and 64 and skips any that give a null image. The real size of
// each image is used, so a picture smaller than asked is still described correctly. A 16×16
// picture gives 1024 bytes. ARGB32 is a native-endian 0xAARRGGBB word; qToBigEndian stores it as
// the bytes A, R, G, B on any host.
StatusNotifier::TIconPixmaps PixmapsOf(const QIcon &Icon)
{
    StatusNotifier::TIconPixmaps Result;
    for (const int Side : {16, 32, 64}) {
        const QImage Image = Icon.pixmap(Side, Side).toImage().convertToFormat(QImage::Format_ARGB32);
        if (Image.isNull())
            continue;
        QByteArray Pixels(qsizetype(Image.width()) * Image.height() * 4, Qt::Uninitialized);
        auto *Out = reinterpret_cast<quint32 *>(Pixels.data());
        for (int Y = 0; Y < Image.height(); ++Y) {
            const auto *Row = reinterpret_cast<const quint32 *>(Image.constScanLine(Y));
            for (int X = 0; X < Image.width(); ++X)
                *Out++ = qToBigEndian(Row[X]);
        }
        Result.append({Image.width(), Image.height(), Pixels});
    }
    return Result;
}

// Only builds the call; the caller chooses a blocking or an asynchronous send.
QDBusMessage WatcherCall(const QString &Method, const QVariantList &Arguments)
{
    QDBusMessage Call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherInterface, Method);
    Call.setArguments(Arguments);
    return Call;
}

// The property is read through org.freedesktop.DBus.Properties.Get, whose reply wraps the value in
// a variant.
QDBusMessage HostQuestion()
{
    QDBusMessage Call = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    Call.setArguments({WatcherInterface, QStringLiteral("IsStatusNotifierHostRegistered")});
    return Call;
}

// An error reply, a timeout or a reply without arguments all count as no host.
bool HostAnswer(const QDBusMessage &Reply)
{
    if (Reply.type() != QDBusMessage::ReplyMessage || Reply.arguments().isEmpty())
        return false;
    return Reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

} // namespace

// What the tray reads of the item and the clicks it passes on.
class TStatusNotifierItemAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ Category)
    Q_PROPERTY(QString Id READ Id)
    Q_PROPERTY(QString Title READ Title)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(int WindowId READ WindowId)
    Q_PROPERTY(QString IconName READ IconName)
    Q_PROPERTY(StatusNotifier::TIconPixmaps IconPixmap READ IconPixmap)
    Q_PROPERTY(StatusNotifier::TToolTip ToolTip READ ToolTip)
    Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ Menu)

public:
    // Parented to the item, so it is destroyed with it; the pictures are rendered once here, not
    // at each property read.
    TStatusNotifierItemAdaptor(TStatusNotifierItem *Item, const QIcon &Icon, const QString &Title,
                               const QString &MenuPath)
        : QDBusAbstractAdaptor(Item)
        , FItem(Item)
        , FPixmaps(PixmapsOf(Icon))
        , FTitle(Title)
        , FMenuPath(MenuPath)
    {
    }

    QString Category() const { return QStringLiteral("ApplicationStatus"); }
    // The lowercased application name, so it is the same for every item of the process.
    QString Id() const { return QCoreApplication::applicationName().toLower(); }
    QString Title() const { return FTitle; }
    QString Status() const { return QStringLiteral("Active"); }
    int WindowId() const { return 0; }
    QString IconName() const { return {}; }
    StatusNotifier::TIconPixmaps IconPixmap() const { return FPixmaps; }
    StatusNotifier::TToolTip ToolTip() const { return {QString(), FPixmaps, FTitle, QString()}; }
    // A left click activates; the menu comes with the right one.
    bool ItemIsMenu() const { return false; }
    // Hosts draw this menu themselves on the right click; the others call ContextMenu.
    QDBusObjectPath Menu() const { return QDBusObjectPath(FMenuPath); }

public Q_SLOTS:
    // The host's coordinates are passed on unchanged; a host that sends 0,0 yields a null point.
    void Activate(int X, int Y) { Q_EMIT FItem->Activated(QPoint(X, Y)); }
    // Accepted so the call succeeds, but nothing is done.
    void SecondaryActivate(int, int) {}
    void ContextMenu(int X, int Y) { Q_EMIT FItem->ContextMenuRequested(QPoint(X, Y)); }
    void Scroll(int, const QString &) {}

private:
    TStatusNotifierItem *FItem;
    StatusNotifier::TIconPixmaps FPixmaps;
    QString FTitle;
    QString FMenuPath;
};

TStatusNotifierItem::TStatusNotifierItem(const QString &Bus, const QIcon &Icon, const QString &Title,
                                         const QString &MenuPath, QObject *Parent)
    : QObject(Parent)
    , FBus(Bus)
{
    // The types must be registered before the adaptor is exported, or its IconPixmap and ToolTip
    // properties could not be marshalled.
    qDBusRegisterMetaType<StatusNotifier::TIconPixmap>();
    qDBusRegisterMetaType<StatusNotifier::TIconPixmaps>();
    qDBusRegisterMetaType<StatusNotifier::TToolTip>();
    // Counts the items made in this process, so each gets its own name: the second item of process
    // 1234 is "org.kde.StatusNotifierItem-1234-2".
    static int Made = 0;
    FServiceName = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++Made);

    QDBusConnection Session = Connection();
    // With no connection nothing is exported and FWatcher stays null, so OnBus reports false and
    // the item never registers.
    if (!Session.isConnected())
        return;
    new TStatusNotifierItemAdaptor(this, Icon, Title, MenuPath);
    Session.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors);
    Session.registerService(FServiceName);

    FWatcher = new QDBusServiceWatcher(WatcherService, Session,
                                       QDBusServiceWatcher::WatchForRegistration
                                           | QDBusServiceWatcher::WatchForUnregistration,
                                       this);
    // A watcher that restarts has forgotten every item.
    connect(FWatcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // The state is reset because a new watcher starts empty; the bump makes replies still
        // pending from the old watcher drop.
        ++FGeneration;
        SetState(false, false);
        Register();
    });
    connect(FWatcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        ++FGeneration;
        SetState(false, false);
    });
    // Followed by name: the signals of whichever process holds the watcher's name.
    for (const char *Signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
        Session.connect(WatcherService, WatcherPath, WatcherInterface, QLatin1String(Signal), this, SLOT(HostsChanged()));
    // If no watcher runs yet, this call fails and the state stays off until serviceRegistered
    // triggers a new Register.
    Register();
}

TStatusNotifierItem::~TStatusNotifierItem()
{
    // Nothing was exported without a connection, so there is nothing to undo.
    QDBusConnection Bus = Connection();
    if (!Bus.isConnected())
        return;
    // The watcher drops the item when its name goes.
    Bus.unregisterObject(ItemPath);
    Bus.unregisterService(FServiceName);
}

QDBusConnection TStatusNotifierItem::Connection() const
{
    // Builds the connection anew from FBus on each use: an empty name means the session bus, any
    // other the named connection already open.
    return FBus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(FBus);
}

bool TStatusNotifierItem::HostRegisteredNow(const QString &Bus)
{
    const QDBusConnection Connection = Bus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(Bus);
    if (!Connection.isConnected())
        return false;
    // Blocks for at most 2000 ms; a timeout gives an error reply, which HostAnswer reads as false.
    return HostAnswer(Connection.call(HostQuestion(), QDBus::Block, 2000));
}

void TStatusNotifierItem::Register()
{
    // Captured so that a reply arriving after a watcher change is ignored.
    const int Generation = FGeneration;
    auto *Pending = new QDBusPendingCallWatcher(
        Connection().asyncCall(WatcherCall(QStringLiteral("RegisterStatusNotifierItem"), {FServiceName})), this);
    connect(Pending, &QDBusPendingCallWatcher::finished, this, [this, Generation](QDBusPendingCallWatcher *Reply) {
        // The watcher emits this signal itself, so it is only scheduled for deletion, not deleted
        // here.
        Reply->deleteLater();
        if (Generation != FGeneration)
            return;
        if (Reply->isError()) {
            SetState(false, false);
            return;
        }
        // Set without SetState: FHostRegistered was reset before every Register, so Shown stays
        // false until AskForHost's answer goes through SetState.
        FRegistered = true;
        AskForHost();
    });
}

void TStatusNotifierItem::AskForHost()
{
    const int Generation = FGeneration;
    auto *Pending = new QDBusPendingCallWatcher(Connection().asyncCall(HostQuestion()), this);
    connect(Pending, &QDBusPendingCallWatcher::finished, this, [this, Generation](QDBusPendingCallWatcher *Reply) {
        Reply->deleteLater();
        // A stale answer would otherwise mark the item shown by a watcher that no longer exists.
        if (Generation == FGeneration)
            SetState(FRegistered, HostAnswer(Reply->reply()));
    });
}

void TStatusNotifierItem::HostsChanged()
{
    // Another host may still be there when one goes: the watcher knows.
    if (FRegistered)
        AskForHost();
}

void TStatusNotifierItem::SetState(bool Registered, bool HostRegistered)
{
    // Compares Shown before and after, so setting the same state twice emits nothing.
    const bool Was = Shown();
    FRegistered = Registered;
    FHostRegistered = HostRegistered;
    if (Shown() != Was)
        Q_EMIT ShownChanged(Shown());
}

#include "StatusNotifierItem.moc"
