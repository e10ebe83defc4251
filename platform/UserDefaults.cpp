/*
 * Stores the application's preferences as JSON through a custom QSettings format, in the shape of
 * a defaults API with one shared instance. Its own writable file sits in the user's config folder,
 * and copies of the same file in the other config folders are searched after it. Reads try the own
 * file first and then the others in order; writes and removals touch only the own file. A file
 * that fails to parse is flagged at construction and renamed aside before the first write. The
 * free functions convert stored variants leniently to bool, int, float and string.
 */
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// reset() destroys the shared instance, so the next standardUserDefaults() builds a fresh one that
// rereads the files.
std::unique_ptr<UserDefaults> &sharedInstance()
{
    static std::unique_ptr<UserDefaults> instance;
    return instance;
}

std::optional<QJsonObject> parseDomain(const QByteArray &data, QString *error = nullptr)
{
    // An empty or whitespace-only file counts as an empty store, not as a parse error.
    if (data.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        if (error)
            *error = QStringLiteral("the top level is not an object");
        return std::nullopt;
    }
    return doc.object();
}

bool readJson(QIODevice &device, QSettings::SettingsMap &map)
{
    const std::optional<QJsonObject> object = parseDomain(device.readAll());
    if (!object)
        return false;
    // Top-level JSON members become the settings keys; nested objects stay as map values.
    map = object->toVariantMap();
    return true;
}

bool writeJson(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray data = QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Indented);
    // Fails unless every byte was written.
    return device.write(data) == data.size();
}

QSettings::Format jsonFormat()
{
    // Registered once, on first use; every QSettings here shares that format id.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

QString domainFile(const QString &folder)
{
    // Gives folder/vomelta/vomelta.json.
    return folder + u'/' + UserDefaults::bundleIdentifier() + u'/' + UserDefaults::bundleIdentifier()
        + QStringLiteral(".json");
}

QString freeName(const QString &base)
{
    QString candidate = base;
    // With base and base.1 present, n=1 tries base.1, which exists, and n=2 returns base.2.
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = base + u'.' + QString::number(n);
    return candidate;
}

int clampToInt(double value)
{
    // NaN becomes 0 and out-of-range values saturate at the limits; others truncate toward zero,
    // so -2.7 gives -2.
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
    // Finite values beyond float's range, and infinities, map to the infinity of their sign.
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
        // An unparsable string counts as 0, not as missing, so "abc" reads as 0 and as false.
        return ok ? d : 0.0;
    }
    // Maps, lists and invalid variants, which is what a missing key gives, have no number.
    default:
        return std::nullopt;
    }
}

// QSettings folds "/a", "a/" and "a//b" onto other keys and cannot address "";
// such keys of a hand-edited file are left as they are, never read or written.
bool isAddressable(const QString &key)
{
    return !key.isEmpty() && !key.startsWith(u'/') && !key.endsWith(u'/') && !key.contains(QStringLiteral("//"));
}

} // namespace

UserDefaults::UserDefaults()
    : m_path(preferencesPath())
{
    // Flags an unparsable file so that prepareWrite moves it aside before the store overwrites it.
    checkPersistentDomain();
    m_own = std::make_unique<QSettings>(m_path, jsonFormat());
    // Keeps QSettings from consulting its own fallback locations; the search over other folders is
    // done by hand below.
    m_own->setFallbacksEnabled(false);
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    // Index 0 is the writable location, the own file. The rest are searched in the order Qt lists
    // them, and only where the file exists.
    for (qsizetype i = 1; i < folders.size(); ++i) {
        const QString path = domainFile(folders.at(i));
        if (QFileInfo::exists(path))
            m_searched.push_back(std::make_unique<QSettings>(path, jsonFormat()));
    }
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
    return domainFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

// A file that does not parse starts the store empty; it is moved aside before the
// first write, so a hand-edited file is never silently overwritten.
void UserDefaults::checkPersistentDomain()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString error;
    if (parseDomain(file.readAll(), &error))
        return;
    m_corrupt = true;
    std::fprintf(stderr, "vomelta: the preferences file %s cannot be read (%s); starting with empty "
                 "preferences, the file is kept aside at the first change\n",
                 qUtf8Printable(QDir::toNativeSeparators(m_path)), qUtf8Printable(error));
}

void UserDefaults::prepareWrite()
{
    if (!m_corrupt)
        return;
    // Cleared first so the rename is tried only once, even when it fails.
    m_corrupt = false;
    const QString aside = freeName(m_path + QStringLiteral(".corrupt"));
    // If the rename fails, the next sync replaces the unreadable file.
    if (QFile::rename(m_path, aside))
        std::fprintf(stderr, "vomelta: kept the unreadable preferences file as %s\n",
                     qUtf8Printable(QDir::toNativeSeparators(aside)));
    else
        std::fprintf(stderr, "vomelta: could not move %s aside; it will be replaced\n",
                     qUtf8Printable(QDir::toNativeSeparators(m_path)));
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    // An unaddressable key reads as missing, which the value helpers turn into nullopt.
    if (!isAddressable(key))
        return {};
    // The own file wins over every searched file, whatever the value's type.
    if (m_own->contains(key))
        return m_own->value(key);
    for (const auto &settings : m_searched) {
        if (settings->contains(key))
            return settings->value(key);
    }
    return {};
}

std::optional<QVariantMap> UserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant value = objectForKey(key);
    // Only a stored map counts; a missing key or any other type gives nullopt.
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

void UserDefaults::setObjectForKey(const QVariant &value, const QString &key)
{
    if (!isAddressable(key)) {
        std::fprintf(stderr, "vomelta: ignoring the preferences key \"%s\", which cannot be stored\n",
                     qUtf8Printable(key));
        return;
    }
    prepareWrite();
    // An invalid QVariant removes the key instead of storing it; removeObjectForKey relies on
    // this.
    if (value.isValid())
        m_own->setValue(key, value);
    else
        m_own->remove(key);
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    setObjectForKey(QVariant(), key);
}

std::optional<QVariantMap> UserDefaults::persistentDomainForName(const QString &name) const
{
    if (name != bundleIdentifier())
        return std::nullopt;
    const QStringList keys = m_own->allKeys();
    // An empty own file gives nullopt rather than an empty map.
    if (keys.isEmpty())
        return std::nullopt;
    QVariantMap domain;
    for (const QString &key : keys) {
        if (isAddressable(key))
            domain.insert(key, m_own->value(key));
    }
    return domain;
}

void UserDefaults::removePersistentDomainForName(const QString &name)
{
    if (name != bundleIdentifier())
        return;
    prepareWrite();
    // Clears only the own file; values in the searched folders stay visible to objectForKey.
    m_own->clear();
}

bool UserDefaults::synchronize()
{
    // Counts every call, failed ones included.
    ++m_synchronizeCount;
    // Writes pending changes and rereads the file; the status shows an access or format error.
    m_own->sync();
    return m_own->status() == QSettings::NoError;
}

std::optional<bool> BoolValue(const QVariant &value)
{
    // "true" and "yes" match in any letter case, with surrounding spaces ignored. Every other
    // string goes through numberOf, so "false" and "no" are false.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        if (text == u"true" || text == u"yes")
            return true;
    }
    const std::optional<double> number = numberOf(value);
    if (!number)
        return std::nullopt;
    // NaN counts as false, as does 0.
    return *number != 0.0 && !std::isnan(*number);
}

std::optional<int> IntValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return value.toInt();
    // Saturates without passing through double, which loses precision above 2^53; 5000000000 gives
    // 2147483647.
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
    // Bools give 1 or 0, and unparsable strings 0, as in numberOf.
    return toFloat(*number);
}

std::optional<QString> StringValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        // Bools are written as "1" and "0", not as words.
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits round-trip a double exactly, so 0.1 gives "0.10000000000000001".
        return QString::number(value.toDouble(), 'g', 17);
    // Maps, lists and invalid variants have no string form.
    default:
        return std::nullopt;
    }
}
