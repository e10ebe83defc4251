#include "platform/base/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

std::unique_ptr<UserDefaults> &sharedInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

std::optional<QVariantMap> parseDomain(const QByteArray &data, QString &error)
{
    if (data.trimmed().isEmpty())
        return QVariantMap();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        error = QStringLiteral("%1 at byte %2").arg(parseError.errorString()).arg(parseError.offset);
        return std::nullopt;
    }
    if (!doc.isObject()) {
        error = QStringLiteral("the top level is not an object");
        return std::nullopt;
    }
    return doc.object().toVariantMap();
}

QByteArray serialized(const QVariantMap &domain)
{
    return QJsonDocument(QJsonObject::fromVariantMap(domain)).toJson(QJsonDocument::Indented);
}

// Equal when the file would hold the same text for both.
bool sameStored(const QVariant &a, const QVariant &b)
{
    return QJsonValue::fromVariant(a) == QJsonValue::fromVariant(b);
}

bool isDictionary(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

QString domainFile(const QString &folder)
{
    return folder + u'/' + UserDefaults::bundleIdentifier() + u'/' + UserDefaults::bundleIdentifier()
        + QStringLiteral(".json");
}

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString kindText(const FileProbe &probe)
{
    switch (probe.kind) {
    case FileKind::Directory:
        return QStringLiteral("a folder stands in its place");
    case FileKind::Special:
        return QStringLiteral("it is not a regular file (a FIFO, device or socket%1)")
            .arg(probe.isLink ? QStringLiteral(", reached through a symbolic link") : QString());
    case FileKind::DanglingLink:
        return QStringLiteral("it is a symbolic link to %1, which does not exist").arg(native(probe.linkTarget));
    case FileKind::Unreachable:
        return probe.error;
    case FileKind::Absent:
    case FileKind::Regular:
        break;
    }
    return {};
}

int clampToInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(std::trunc(value));
}

float toFloat(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    if (std::fabs(value) > double(std::numeric_limits<float>::max()))
        return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return float(value);
}

std::optional<double> numberOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1.0 : 0.0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString: {
        bool ok = false;
        const double d = value.toString().trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

UserDefaults::UserDefaults()
    : m_path(preferencesPath())
{
    loadOwnDomain();
    loadSearchedDomains();
}

UserDefaults::~UserDefaults() = default;

UserDefaults &UserDefaults::standardUserDefaults()
{
    std::unique_ptr<UserDefaults> &instance = sharedInstance();
    if (!instance)
        instance.reset(new UserDefaults);
    return *instance;
}

void UserDefaults::resetStandardUserDefaults()
{
    sharedInstance().reset();
}

QString UserDefaults::bundleIdentifier()
{
    return QStringLiteral("vomelta");
}

QString UserDefaults::preferencesPath()
{
    // Without either, Qt would pick /.config: not the user's, and the root's when run as root.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME") && qEnvironmentVariableIsEmpty("HOME"))
        return {};
    return domainFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void UserDefaults::say(const QString &message)
{
    if (m_said.contains(message))
        return;
    m_said.insert(message);
    std::fprintf(stderr, "vomelta: %s\n", qUtf8Printable(message));
}

// A file that cannot be read starts the store empty; it is kept aside before the
// first write, so a hand-edited file is never silently overwritten.
void UserDefaults::loadOwnDomain()
{
    if (m_path.isEmpty()) {
        say(QStringLiteral("neither HOME nor XDG_CONFIG_HOME is set; the preferences can be neither read nor "
                           "stored"));
        return;
    }
    const FileProbe probe = ProbeFile(m_path);
    m_stamp = probe.stamp;
    if (probe.kind == FileKind::Absent)
        return;
    QString error = kindText(probe);
    if (probe.kind == FileKind::Regular) {
        QByteArray data;
        if (ReadRegularFile(probe.target, MaxPreferencesFileSize, data, m_stamp, error)) {
            if (std::optional<QVariantMap> domain = parseDomain(data, error)) {
                m_domain = std::move(*domain);
                return;
            }
        }
    }
    m_unreadable = true;
    QString unwritable;
    const bool keptAside = probe.kind == FileKind::Special
        || (probe.kind == FileKind::Regular && IsWritable(probe.target, unwritable));
    say(QStringLiteral("the preferences file %1 cannot be read (%2); starting with empty preferences%3")
            .arg(native(m_path), error,
                 keptAside ? QStringLiteral(", the file is kept aside at the first save") : QString()));
}

void UserDefaults::loadSearchedDomains()
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    for (qsizetype i = 1; i < folders.size(); ++i) {
        const QString path = domainFile(folders.at(i));
        const FileProbe probe = ProbeFile(path);
        if (probe.kind == FileKind::Absent)
            continue;
        QString error = kindText(probe);
        QByteArray data;
        FileStamp stamp;
        if (probe.kind == FileKind::Regular && ReadRegularFile(probe.target, MaxPreferencesFileSize, data, stamp, error)) {
            if (std::optional<QVariantMap> domain = parseDomain(data, error)) {
                m_searched.push_back(std::move(*domain));
                continue;
            }
        }
        say(QStringLiteral("the system-wide preferences file %1 cannot be read (%2); it is ignored")
                .arg(native(path), error));
    }
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    const auto own = m_domain.constFind(key);
    if (own != m_domain.cend())
        return *own;
    for (const QVariantMap &domain : m_searched) {
        const auto found = domain.constFind(key);
        if (found != domain.cend())
            return *found;
    }
    return {};
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    if (!isDictionary(value))
        return std::nullopt;
    return value.toMap();
}

void UserDefaults::setObjectForKey(const QVariant &value, const QString &key)
{
    const auto current = m_domain.constFind(key);
    if (!value.isValid()) {
        if (current == m_domain.cend())
            return;
        m_domain.remove(key);
        m_changes[key].whole = true;
        return;
    }
    if (current != m_domain.cend() && sameStored(*current, value))
        return;
    Change &change = m_changes[key];
    if (!change.whole && current != m_domain.cend() && isDictionary(*current) && isDictionary(value)) {
        // Only the keys that differ: a hand edit of the section's other keys survives the save.
        const QVariantMap before = current->toMap();
        const QVariantMap after = value.toMap();
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            const auto old = before.constFind(it.key());
            if (old == before.cend() || !sameStored(*old, *it))
                change.keys.insert(it.key());
        }
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            if (!after.contains(it.key()))
                change.keys.insert(it.key());
        }
    } else {
        change.whole = true;
    }
    m_domain.insert(key, value);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    setObjectForKey(QVariant(), key);
}

std::optional<QVariantMap> UserDefaults::persistentDomainForName(const QString &name) const
{
    if (name != bundleIdentifier() || m_domain.isEmpty())
        return std::nullopt;
    return m_domain;
}

void UserDefaults::removePersistentDomainForName(const QString &name)
{
    if (name != bundleIdentifier())
        return;
    m_domain.clear();
    m_changes.clear();
    m_replaceAll = true;
    m_removedAll = true;
}

bool UserDefaults::synchronize()
{
    ++m_synchronizeCount;
    if (!m_replaceAll && m_changes.isEmpty())
        return true;
    if (m_deferDepth > 0 && m_sinceWrite.isValid()
        && m_sinceWrite.elapsed() < m_deferDelay.count()) {
        m_deferred = true;
        return true;
    }
    m_deferred = false;
    return write();
}

QVariantMap UserDefaults::mergedInto(const QVariantMap &disk) const
{
    if (m_replaceAll)
        return m_domain;
    QVariantMap result = disk;
    for (auto it = m_changes.cbegin(); it != m_changes.cend(); ++it) {
        const auto mine = m_domain.constFind(it.key());
        if (mine == m_domain.cend()) {
            result.remove(it.key());
            continue;
        }
        const auto theirs = result.find(it.key());
        if (it->whole || theirs == result.end() || !isDictionary(*theirs)) {
            result.insert(it.key(), *mine);
            continue;
        }
        QVariantMap section = theirs->toMap();
        const QVariantMap own = mine->toMap();
        for (const QString &key : it->keys) {
            const auto value = own.constFind(key);
            if (value == own.cend())
                section.remove(key);
            else
                section.insert(key, *value);
        }
        *theirs = section;
    }
    return result;
}

bool UserDefaults::write()
{
    if (m_path.isEmpty()) {
        say(QStringLiteral("the preferences cannot be stored: neither HOME nor XDG_CONFIG_HOME is set"));
        return false;
    }
    const auto failed = [this](const QString &file, const QString &why) {
        say(QStringLiteral("cannot store the preferences in %1: %2").arg(native(file), why));
        return false;
    };
    QString error;
    if (!MakeFolders(QFileInfo(m_path).absolutePath(), error))
        return failed(m_path, error);
    // Another process mid-save: wait for it; a lock whose holder died is free at once.
    const FileLock lock(m_path + QStringLiteral(".lock"), m_lockWaitMsecs);
    if (!lock.isHeld())
        say(QStringLiteral("could not lock %1.lock (%2); saving without it").arg(native(m_path), lock.error()));

    const FileProbe probe = ProbeFile(m_path);
    switch (probe.kind) {
    case FileKind::Directory:
    case FileKind::DanglingLink:
    case FileKind::Unreachable:
        return failed(m_path, kindText(probe));
    case FileKind::Absent:
    case FileKind::Regular:
    case FileKind::Special:
        break;
    }
    QString target = probe.kind == FileKind::Regular ? probe.target : m_path;

    if (probe.kind == FileKind::Regular && !IsWritable(target, error))
        return failed(target, error);

    QVariantMap disk;
    bool keepAside = probe.kind == FileKind::Special;
    if (probe.kind == FileKind::Regular) {
        if (probe.stamp == m_stamp && !m_unreadable) {
            disk = m_domain; // unchanged since we read or wrote it; our changes are in already
        } else {
            QByteArray data;
            FileStamp stamp;
            std::optional<QVariantMap> parsed;
            if (ReadRegularFile(target, MaxPreferencesFileSize, data, stamp, error))
                parsed = parseDomain(data, error);
            if (parsed) {
                disk = std::move(*parsed);
                if (!m_replaceAll) {
                    // The memory copy follows what someone else stored meanwhile.
                    m_domain = mergedInto(disk);
                    disk = m_domain;
                }
            } else {
                keepAside = true;
                if (!m_unreadable)
                    say(QStringLiteral("the preferences file %1 was changed on disk and cannot be read (%2); "
                                       "it is kept aside and the preferences in memory are stored")
                            .arg(native(target), error));
            }
        }
    }

    if (keepAside) {
        // The memory copy becomes the whole file; nothing is written over what could not be read.
        const QString aside = FreeName(target + QStringLiteral(".corrupt"));
        if (!MoveAside(target, aside, error))
            return failed(target, QStringLiteral("the unreadable file cannot be kept aside (%1)").arg(error));
        say(QStringLiteral("kept the unreadable preferences file as %1").arg(native(aside)));
        m_replaceAll = true;
        m_unreadable = false;
        target = m_path;
    } else if (m_removedAll && probe.kind == FileKind::Regular && probe.stamp.size > 0) {
        const QString aside = FreeName(target + QStringLiteral(".before-removal"));
        if (!CopyAside(target, aside, error))
            return failed(target, QStringLiteral("no copy of it could be kept before removing every entry (%1)")
                                      .arg(error));
        say(QStringLiteral("every preference is removed; the file as it was is kept as %1").arg(native(aside)));
    }

    const QVariantMap result = m_replaceAll ? m_domain : mergedInto(disk);
    FileStamp stamp;
    if (!WriteFileAtomically(target, serialized(result), stamp, error))
        return failed(target, error);
    m_domain = result;
    m_stamp = stamp;
    m_changes.clear();
    m_replaceAll = false;
    m_removedAll = false;
    m_unreadable = false;
    ++m_writeCount;
    m_sinceWrite.start();
    return true;
}

UserDefaults::DeferredSynchronize::DeferredSynchronize(std::chrono::milliseconds maxDelay)
    : m_store(standardUserDefaults())
    , m_previousDelay(m_store.m_deferDelay)
{
    if (m_store.m_deferDepth++ == 0 || maxDelay < m_store.m_deferDelay)
        m_store.m_deferDelay = maxDelay;
    if (m_store.m_deferDepth == 1)
        m_store.m_sinceWrite.start();
}

UserDefaults::DeferredSynchronize::~DeferredSynchronize()
{
    m_store.m_deferDelay = m_previousDelay;
    if (--m_store.m_deferDepth == 0 && m_store.m_deferred) {
        m_store.m_deferred = false;
        m_store.write();
    }
}

std::optional<bool> BoolValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes")
            return true;
    }
    const std::optional<double> number = numberOf(value);
    if (!number)
        return std::nullopt;
    return *number != 0.0 && !std::isnan(*number);
}

std::optional<int> IntValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::LongLong: {
        const qlonglong n = value.toLongLong();
        return int(std::clamp<qlonglong>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    default:
        break;
    }
    const std::optional<double> number = numberOf(value);
    if (!number)
        return std::nullopt;
    return clampToInt(*number);
}

std::optional<float> FloatValue(const QVariant &value)
{
    const std::optional<double> number = numberOf(value);
    if (!number)
        return std::nullopt;
    return toFloat(*number);
}

std::optional<QString> StringValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return std::nullopt;
    }
}
