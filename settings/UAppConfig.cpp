/*
 * Typed access to the preferences held by the shared UserDefaults object, either as top-level keys
 * or as keys inside one dictionary stored under the section name. Every read goes through
 * ReadObject and converts the variant with TryReadAs. Every write or key deletion rewrites the
 * whole section dictionary that GetMutableDictionary fetches. Dates travel as text in
 * FormatSettings. Each change sets FModified, and the destructor synchronizes once, so one object
 * is one batch of changes.
 */
#include "settings/UAppConfig.h"

#include "platform/base/UserDefaults.h"

namespace {

// A value of a kind that has no such reading counts as found but leaves Value alone,
// so the plain reads fall back to their default.
template <typename T, typename Convert>
bool TryReadAs(const QVariant &Object, T &Value, Convert convert)
{
    // ReadObject gives an invalid variant for a missing key or a missing section dictionary, and
    // only that case counts as not found.
    if (!Object.isValid())
        return false;
    // convert yields an empty result when the variant has no reading of this kind; only a present
    // result is cast to T and stored.
    if (const auto converted = convert(Object))
        Value = static_cast<T>(*converted);
    return true;
}

} // namespace

TAppConfig::TAppConfig(const QString &Section)
    : FUserDefaults(UserDefaults::standardUserDefaults())
    , FSection(Section)
{
}

// Flushes only when this object changed something, so an object used only for reading never
// synchronizes the store.
TAppConfig::~TAppConfig()
{
    if (FModified)
        FUserDefaults.synchronize();
}

QVariant TAppConfig::ReadObject(const QString &Key)
{
    if (FSection.isEmpty())
        return FUserDefaults.objectForKey(Key);
    const std::optional<QVariantMap> Dictionary = FUserDefaults.dictionaryForKey(FSection);
    if (!Dictionary)
        return {};
    return Dictionary->value(Key);
}

// Copies the section dictionary out; edits reach the store only when the caller writes the copy
// back. With none stored, an empty one is stored first and the copy is empty.
void TAppConfig::GetMutableDictionary(QVariantMap &Dictionary)
{
    const std::optional<QVariantMap> Stored = FUserDefaults.dictionaryForKey(FSection);
    if (Stored) {
        Dictionary = *Stored;
        return;
    }
    Dictionary.clear();
    FUserDefaults.setObjectForKey(Dictionary, FSection);
}

void TAppConfig::WriteObject(const QString &Key, const QVariant &Value)
{
    if (FSection.isEmpty()) {
        FUserDefaults.setObjectForKey(Value, Key);
    } else {
        QVariantMap Dictionary;
        // Writing X into a section holding {Y: 2} stores {X, Y}: the whole dictionary is
        // rewritten, so the other keys survive.
        GetMutableDictionary(Dictionary);
        Dictionary.insert(Key, Value);
        FUserDefaults.setObjectForKey(Dictionary, FSection);
    }
    FModified = true;
}

bool TAppConfig::ReadBoolean(const QString &Key, bool Default)
{
    bool Value = Default;
    // Value starts at Default, so a key that exists but has no boolean reading also gives Default.
    return TryReadBoolean(Key, Value) ? Value : Default;
}

bool TAppConfig::TryReadBoolean(const QString &Key, bool &Value)
{
    return TryReadAs(ReadObject(Key), Value, BoolValue);
}

void TAppConfig::WriteBoolean(const QString &Key, bool Value)
{
    WriteObject(Key, QVariant(Value));
}

std::int32_t TAppConfig::ReadInteger(const QString &Key, std::int32_t Default)
{
    std::int32_t Value = Default;
    return TryReadInteger(Key, Value) ? Value : Default;
}

bool TAppConfig::TryReadInteger(const QString &Key, std::int32_t &Value)
{
    return TryReadAs(ReadObject(Key), Value, IntValue);
}

void TAppConfig::WriteInteger(const QString &Key, std::int32_t Value)
{
    WriteObject(Key, QVariant(int(Value)));
}

float TAppConfig::ReadSingle(const QString &Key, float Default)
{
    float Value = Default;
    return TryReadSingle(Key, Value) ? Value : Default;
}

bool TAppConfig::TryReadSingle(const QString &Key, float &Value)
{
    return TryReadAs(ReadObject(Key), Value, FloatValue);
}

void TAppConfig::WriteSingle(const QString &Key, float Value)
{
    WriteObject(Key, QVariant(Value));
}

QString TAppConfig::ReadString(const QString &Key, const QString &Default)
{
    // Not through TryReadString: a value with no text reading gives the default, not "".
    QString Value = Default;
    TryReadAs(ReadObject(Key), Value, StringValue);
    return Value;
}

bool TAppConfig::TryReadString(const QString &Key, QString &Value)
{
    Value.clear();
    return TryReadAs(ReadObject(Key), Value, StringValue);
}

void TAppConfig::WriteString(const QString &Key, const QString &Value)
{
    WriteObject(Key, QVariant(Value));
}

TDate TAppConfig::ReadDate(const QString &Key, TDate Default)
{
    TDate Value = Default;
    return TryReadDate(Key, Value) ? Value : Default;
}

bool TAppConfig::TryReadDate(const QString &Key, TDate &Value)
{
    QString Text;
    if (!TryReadString(Key, Text))
        return false;
    // The text WriteDate stored is parsed with the same FormatSettings; text that does not parse
    // counts as not found, so ReadDate falls back to Default.
    return TryStrToDate(Text, Value, FormatSettings());
}

void TAppConfig::WriteDate(const QString &Key, TDate Value)
{
    WriteString(Key, DateToStr(Value, FormatSettings()));
}

void TAppConfig::DeleteKey(const QString &Key)
{
    if (FSection.isEmpty()) {
        FUserDefaults.removeObjectForKey(Key);
    } else {
        QVariantMap Dictionary;
        GetMutableDictionary(Dictionary);
        Dictionary.remove(Key);
        FUserDefaults.setObjectForKey(Dictionary, FSection);
    }
    FModified = true;
}

void TAppConfig::DeleteSection()
{
    if (FSection.isEmpty())
        return;
    FUserDefaults.setObjectForKey(QVariant(), FSection);
    FModified = true;
}

void TAppConfig::DeleteAll()
{
    // Removes the whole preferences domain, every section and top-level key alike, whatever
    // FSection is.
    FUserDefaults.removePersistentDomainForName(UserDefaults::bundleIdentifier());
    FModified = true;
}

QStringList TAppConfig::GetKeys()
{
    // At the top level the keys of the domain are listed, section names included; in a section,
    // only its own keys.
    const std::optional<QVariantMap> Dictionary = FSection.isEmpty()
        ? FUserDefaults.persistentDomainForName(UserDefaults::bundleIdentifier())
        : FUserDefaults.dictionaryForKey(FSection);
    if (!Dictionary)
        return {};
    return Dictionary->keys();
}
