/*
 * Exports a QMenu tree over D-Bus by building the protocol's answers from live QActions on each
 * request. The structs and their stream operators carry layouts, property sets and events across
 * the bus, and PropertiesOf turns an action into the protocol's property map. The adaptor answers
 * host calls, walking the root menu and submenus through TDBusMenu. TDBusMenu gives actions ids as
 * layouts are read, and it watches each menu it meets. It folds bursts of action changes into one
 * LayoutUpdated carrying a raised revision.
 */
#include "platform/gui/DBusMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QBuffer>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QEvent>
#include <QMenu>
#include <QTimer>

namespace DBusMenu {

// An item with its properties and, to the depth asked for, its children.
struct TLayout
{
    // Id 0 stands for the root menu; every other id comes from TDBusMenu::IdOf.
    int Id = 0;
    QVariantMap Properties;
    QList<TLayout> Children;
};

// One entry of the GetGroupProperties answer: an id with the properties asked for.
struct TItemProperties
{
    int Id = 0;
    QVariantMap Properties;
};

// One element of an EventGroup call; Event reads only Id and EventId.
struct TEvent
{
    int Id = 0;
    QString EventId;
    QDBusVariant Data;
    uint Timestamp = 0;
};

QDBusArgument &operator<<(QDBusArgument &Out, const TLayout &Item)
{
    Out.beginStructure();
    Out << Item.Id << Item.Properties;
    // Children go as variants: the type is recursive.
    Out.beginArray(qMetaTypeId<QDBusVariant>());
    for (const TLayout &Child : Item.Children)
        Out << QDBusVariant(QVariant::fromValue(Child));
    Out.endArray();
    Out.endStructure();
    return Out;
}

// Children are cleared first, so a reused TLayout keeps no old ones; each child is unwrapped from
// its variant by qdbus_cast, which recurses through this operator.
const QDBusArgument &operator>>(const QDBusArgument &In, TLayout &Item)
{
    In.beginStructure();
    In >> Item.Id >> Item.Properties;
    In.beginArray();
    Item.Children.clear();
    while (!In.atEnd()) {
        QDBusVariant Child;
        In >> Child;
        Item.Children.append(qdbus_cast<TLayout>(Child.variant()));
    }
    In.endArray();
    In.endStructure();
    return In;
}

QDBusArgument &operator<<(QDBusArgument &Out, const TItemProperties &Item)
{
    Out.beginStructure();
    Out << Item.Id << Item.Properties;
    Out.endStructure();
    return Out;
}

const QDBusArgument &operator>>(const QDBusArgument &In, TItemProperties &Item)
{
    In.beginStructure();
    In >> Item.Id >> Item.Properties;
    In.endStructure();
    return In;
}

QDBusArgument &operator<<(QDBusArgument &Out, const TEvent &Event)
{
    Out.beginStructure();
    Out << Event.Id << Event.EventId << Event.Data << Event.Timestamp;
    Out.endStructure();
    return Out;
}

const QDBusArgument &operator>>(const QDBusArgument &In, TEvent &Event)
{
    In.beginStructure();
    In >> Event.Id >> Event.EventId >> Event.Data >> Event.Timestamp;
    In.endStructure();
    return In;
}

} // namespace DBusMenu

// Needed so QVariant::fromValue and qdbus_cast accept these types; QtDBus registration happens in
// the TDBusMenu constructor.
Q_DECLARE_METATYPE(DBusMenu::TLayout)
Q_DECLARE_METATYPE(DBusMenu::TItemProperties)
Q_DECLARE_METATYPE(DBusMenu::TEvent)

namespace {

// "&" marks a mnemonic in Qt, "_" in the menu protocol.
QString Label(const QString &Text)
{
    // Example: "&Open" gives "_Open", "a&&b" gives "a&b", "snake_case" gives "snake__case"; a lone
    // "&" at the end is copied unchanged.
    QString Result;
    Result.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text.at(I);
        if (C == u'&' && I + 1 < Text.size())
            Result += Text.at(++I) == u'&' ? QStringLiteral("&") : QStringLiteral("_") + Text.at(I);
        else if (C == u'_')
            Result += QStringLiteral("__");
        else
            Result += C;
    }
    return Result;
}

// Renders the icon at 16 by 16 into PNG bytes for the "icon-data" property.
QByteArray Png(const QIcon &Icon)
{
    QByteArray Bytes;
    QBuffer Out(&Bytes);
    Out.open(QIODevice::WriteOnly);
    Icon.pixmap(16, 16).save(&Out, "PNG");
    return Bytes;
}

// Builds every property, then keeps only the names asked for; an empty Names list returns all, and
// unknown names are dropped. Separators carry only type, enabled and visible.
QVariantMap PropertiesOf(const QAction *Item, const QStringList &Names)
{
    QVariantMap All;
    if (Item->isSeparator()) {
        All.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else {
        All.insert(QStringLiteral("label"), Label(Item->text()));
        if (!Item->icon().isNull())
            All.insert(QStringLiteral("icon-data"), Png(Item->icon()));
        if (Item->isCheckable()) {
            // An exclusive action group makes a radio item; otherwise a checkmark.
            All.insert(QStringLiteral("toggle-type"),
                       Item->actionGroup() && Item->actionGroup()->isExclusive() ? QStringLiteral("radio")
                                                                                 : QStringLiteral("checkmark"));
            All.insert(QStringLiteral("toggle-state"), Item->isChecked() ? 1 : 0);
        }
        if (Item->menu())
            All.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    }
    All.insert(QStringLiteral("enabled"), Item->isEnabled());
    All.insert(QStringLiteral("visible"), Item->isVisible());
    if (Names.isEmpty())
        return All;
    QVariantMap Asked;
    for (const QString &Name : Names)
        if (All.contains(Name))
            Asked.insert(Name, All.value(Name));
    return Asked;
}

} // namespace

// The interface as hosts call it.
class TDBusMenuAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ Version)
    Q_PROPERTY(QString TextDirection READ TextDirection)
    Q_PROPERTY(QString Status READ Status)
    Q_PROPERTY(QStringList IconThemePath READ IconThemePath)

public:
    // Parented to the TDBusMenu, so it goes with it; relaying LayoutUpdated makes the signal go
    // out on the bus.
    explicit TDBusMenuAdaptor(TDBusMenu *Menu)
        : QDBusAbstractAdaptor(Menu)
        , FMenu(Menu)
    {
        connect(Menu, &TDBusMenu::LayoutUpdated, this, &TDBusMenuAdaptor::LayoutUpdated);
    }

    uint Version() const { return 3; }
    QString TextDirection() const
    {
        return FMenu->Menu() && FMenu->Menu()->layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl")
                                                                                     : QStringLiteral("ltr");
    }
    QString Status() const { return QStringLiteral("normal"); }
    QStringList IconThemePath() const { return {}; }

public Q_SLOTS:
    // The revision returned lets a host match this layout against later LayoutUpdated signals.
    uint GetLayout(int ParentId, int RecursionDepth, const QStringList &PropertyNames, DBusMenu::TLayout &Layout)
    {
        Layout = LayoutOf(ParentId, RecursionDepth, PropertyNames);
        return FMenu->Revision();
    }

    QList<DBusMenu::TItemProperties> GetGroupProperties(const QList<int> &Ids, const QStringList &PropertyNames)
    {
        QList<DBusMenu::TItemProperties> Result;
        // Ids with no live item are skipped, not reported.
        for (const int Id : Ids)
            if (const QAction *Item = FMenu->Item(Id))
                Result.append({Id, PropertiesOf(Item, PropertyNames)});
        return Result;
    }

    QDBusVariant GetProperty(int Id, const QString &Name)
    {
        const QAction *Item = FMenu->Item(Id);
        // Yields an invalid variant when the item is gone or lacks that property.
        return QDBusVariant(Item ? PropertiesOf(Item, {Name}).value(Name) : QVariant());
    }

    void Event(int Id, const QString &EventId, const QDBusVariant &, uint)
    {
        // Any other event id is ignored.
        if (EventId == QLatin1String("clicked"))
            FMenu->Click(Id);
    }

    // Spelled out: QtDBus matches the type by its registered name, not a typedef.
    QList<int> EventGroup(const QList<DBusMenu::TEvent> &Events)
    {
        QList<int> Unknown;
        for (const DBusMenu::TEvent &One : Events) {
            // Id 0 counts as known and goes to Event, where Click finds no item and does nothing.
            if (Id(One.Id) < 0)
                Unknown.append(One.Id);
            else
                Event(One.Id, One.EventId, One.Data, One.Timestamp);
        }
        return Unknown;
    }

    // The menus are live: nothing needs reading again before one opens.
    bool AboutToShow(int) { return false; }
    // Nothing needs refreshing, so the update list stays empty; only unknown ids are reported.
    QList<int> AboutToShowGroup(const QList<int> &Ids, QList<int> &IdErrors)
    {
        for (const int Id : Ids)
            if (this->Id(Id) < 0)
                IdErrors.append(Id);
        return {};
    }

Q_SIGNALS:
    void LayoutUpdated(uint Revision, int Parent);

private:
    // 0 is always valid; any other id is valid only while its action lives.
    int Id(int Asked) const { return Asked == 0 || FMenu->Item(Asked) ? Asked : -1; }

    // Depth counts down per level: 0 gives the item alone, 1 adds its direct children; a negative
    // depth never reaches 0, so the whole tree is read. An unknown id yields just the id with no
    // properties.
    DBusMenu::TLayout LayoutOf(int Id, int Depth, const QStringList &Names)
    {
        DBusMenu::TLayout Result;
        Result.Id = Id;
        QMenu *Below = nullptr;
        if (Id == 0) {
            Below = FMenu->Menu();
            Result.Properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
        } else if (const QAction *Item = FMenu->Item(Id)) {
            Result.Properties = PropertiesOf(Item, Names);
            Below = Item->menu();
        }
        if (!Below || Depth == 0)
            return Result;
        for (QAction *Child : Below->actions())
            Result.Children.append(LayoutOf(FMenu->IdOf(Child), Depth - 1, Names));
        return Result;
    }

    TDBusMenu *FMenu;
};

TDBusMenu::TDBusMenu(const QString &Bus, const QString &Path, QMenu *Menu, QObject *Parent)
    : QObject(Parent)
    , FBus(Bus)
    , FPath(Path)
    , FMenu(Menu)
{
    // Registered before registerObject so QtDBus can marshal the slot signatures.
    qDBusRegisterMetaType<DBusMenu::TLayout>();
    qDBusRegisterMetaType<DBusMenu::TItemProperties>();
    qDBusRegisterMetaType<QList<DBusMenu::TItemProperties>>();
    qDBusRegisterMetaType<DBusMenu::TEvent>();
    qDBusRegisterMetaType<QList<DBusMenu::TEvent>>();
    qDBusRegisterMetaType<QList<int>>();
    // ExportAdaptors below exports only what this adaptor declares.
    new TDBusMenuAdaptor(this);
    // Only the root is watched here; submenus join as IdOf meets them.
    Watch(Menu);
    QDBusConnection Session = FBus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(FBus);
    Session.registerObject(FPath, this, QDBusConnection::ExportAdaptors);
}

TDBusMenu::~TDBusMenu()
{
    // The connection is looked up again by the same name; unregistering happens only while it is
    // still connected.
    QDBusConnection Session = FBus.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(FBus);
    if (Session.isConnected())
        Session.unregisterObject(FPath);
}

// Ids start at 1 and are never reused: if action 1 is destroyed, the next new action gets 3, not
// 1, so a stale id cannot reach another item. The destroyed handler drops both map entries.
int TDBusMenu::IdOf(QAction *Item)
{
    if (const auto Known = FIds.constFind(Item); Known != FIds.constEnd())
        return *Known;
    const int Id = FNextId++;
    FIds.insert(Item, Id);
    FItems.insert(Id, Item);
    connect(Item, &QObject::destroyed, this, [this, Item, Id] {
        FIds.remove(Item);
        FItems.remove(Id);
    });
    if (Item->menu())
        Watch(Item->menu());
    return Id;
}

bool TDBusMenu::Click(int Id)
{
    QAction *Item = this->Item(Id);
    // Missing, disabled and submenu items are refused, and the host gets false.
    if (!Item || !Item->isEnabled() || Item->menu())
        return false;
    // After the reply: an item may open a dialog that runs its own loop.
    QTimer::singleShot(0, Item, [Item] { Item->trigger(); });
    return true;
}

void TDBusMenu::Watch(QMenu *Menu)
{
    // The set keeps a menu from being filtered twice; the destroyed handler removes it so a new
    // menu at the same address can be watched.
    if (!Menu || FWatched.contains(Menu))
        return;
    FWatched.insert(Menu);
    connect(Menu, &QObject::destroyed, this, [this, Menu] { FWatched.remove(Menu); });
    Menu->installEventFilter(this);
}

bool TDBusMenu::eventFilter(QObject *Watched, QEvent *Event)
{
    switch (Event->type()) {
    case QEvent::ActionAdded:
    case QEvent::ActionRemoved:
    case QEvent::ActionChanged:
        // A change comes with many others (a task's submenu and its items): one update for all.
        if (!FUpdatePending) {
            FUpdatePending = true;
            QTimer::singleShot(0, this, [this] {
                FUpdatePending = false;
                Q_EMIT LayoutUpdated(++FRevision, 0);
            });
        }
        break;
    default:
        break;
    }
    // Returns the base result, so the menu still gets every event.
    return QObject::eventFilter(Watched, Event);
}

#include "DBusMenu.moc"
