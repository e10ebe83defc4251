/*
 * Declares TAppConfig, a short-lived handle on the application's preferences scoped to one section
 * fixed at construction. Read returns its Default when the key is missing or has no reading of the
 * type, TryRead returns false when the key is missing, and every Write or delete marks the object
 * so its destructor flushes the store.
 */
#pragma once

#include "platform/base/DateUtils.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

class UserDefaults;

// A section and key store over the application's preferences, opened for one
// load, save, delete or listing. The empty section name stands for the top level.
class TAppConfig final
{
public:
    explicit TAppConfig(const QString &Section);
    ~TAppConfig();
    Q_DISABLE_COPY_MOVE(TAppConfig)

    bool ReadBoolean(const QString &Key, bool Default);
    bool TryReadBoolean(const QString &Key, bool &Value);
    void WriteBoolean(const QString &Key, bool Value);

    std::int32_t ReadInteger(const QString &Key, std::int32_t Default);
    bool TryReadInteger(const QString &Key, std::int32_t &Value);
    void WriteInteger(const QString &Key, std::int32_t Value);

    float ReadSingle(const QString &Key, float Default);
    bool TryReadSingle(const QString &Key, float &Value);
    void WriteSingle(const QString &Key, float Value);

    QString ReadString(const QString &Key, const QString &Default);
    bool TryReadString(const QString &Key, QString &Value);
    void WriteString(const QString &Key, const QString &Value);

    TDate ReadDate(const QString &Key, TDate Default);
    bool TryReadDate(const QString &Key, TDate &Value);
    void WriteDate(const QString &Key, TDate Value);

    void DeleteKey(const QString &Key);
    void DeleteSection();
    void DeleteAll();
    QStringList GetKeys();

private:
    QVariant ReadObject(const QString &Key);
    void WriteObject(const QString &Key, const QVariant &Value);
    void GetMutableDictionary(QVariantMap &Dictionary);

    // Not owned: the process-wide store from standardUserDefaults.
    UserDefaults &FUserDefaults;
    // Set by every change; the destructor synchronizes only when it is set.
    bool FModified = false;
    const QString FSection;
};
