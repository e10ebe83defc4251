#pragma once

#include <QDateTime>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// A private configuration folder per test, the user store reopened on it, and a
// clock that stands still until the test moves it.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();

    QString configHome() const;    // what XDG_CONFIG_HOME points at
    QString systemConfigDir() const; // the one folder of XDG_CONFIG_DIRS
    QString preferencesFile() const; // the user's own preferences file
    QString systemPreferencesFile() const;

    void setNow(const QDateTime &now);
    QDateTime now() const { return m_now; }
    void advance(qint64 msecs);

    // Writes a preferences file as given and reopens the store on it.
    void writePreferences(const QByteArray &json);
    void writeSystemPreferences(const QByteArray &json);
    QByteArray readPreferences() const;
    // Reopens the store on the file as written, past the settings layer's cache.
    void reloadPreferences();

private:
    QTemporaryDir m_dir;
    QDateTime m_now;
};

// Base fixture for tests that touch the store or the clock.
class VomeltaTest : public ::testing::Test
{
protected:
    void SetUp() override { env = std::make_unique<TestEnvironment>(); }
    void TearDown() override { env.reset(); }

    std::unique_ptr<TestEnvironment> env;
};

// Readable QString values in assertion messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}
QT_END_NAMESPACE
