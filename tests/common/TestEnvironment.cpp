/*
 * Gives each test its own temporary configuration folders, pointed to by the XDG variables, and a
 * user store that is reset to read them. It also installs a clock that returns m_now until setNow
 * or advance changes it. The destructor undoes the clock source and the rename hook and resets the
 * store again.
 */
#include "TestEnvironment.h"

#include "platform/base/DateUtils.h"
#include "platform/base/UserDefaults.h"

#include <QDir>
#include <QFile>

TestEnvironment::TestEnvironment()
    : m_now(QDate(2026, 12, 12), QTime(10, 30, 0, 250))
{
    QDir(m_dir.path()).mkpath(QStringLiteral("home"));
    QDir(m_dir.path()).mkpath(QStringLiteral("system"));
    // The variables are set before the store is reset, so the reset store looks inside the
    // temporary folder.
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("XDG_CONFIG_DIRS", systemConfigDir().toLocal8Bit());
    UserDefaults::ResetStandardUserDefaults();
    // A test never sleeps: a file that looks half-written is read again at once.
    UserDefaults::SetSettleWait([] {});
    UserDefaults::SetBeforeRename({});
    // The source captures this, so Clock::Reset in the destructor must run before the object goes
    // away.
    Clock::SetSource([this] { return m_now; });
}

TestEnvironment::~TestEnvironment()
{
    Clock::Reset();
    UserDefaults::ResetStandardUserDefaults();
    UserDefaults::SetBeforeRename({});
}

QString TestEnvironment::configHome() const
{
    return m_dir.filePath(QStringLiteral("home"));
}

QString TestEnvironment::systemConfigDir() const
{
    return m_dir.filePath(QStringLiteral("system"));
}

QString TestEnvironment::preferencesFile() const
{
    return configHome() + QStringLiteral("/vomelta/vomelta.json");
}

QString TestEnvironment::systemPreferencesFile() const
{
    return systemConfigDir() + QStringLiteral("/vomelta/vomelta.json");
}

void TestEnvironment::setNow(const QDateTime &now)
{
    m_now = now;
}

void TestEnvironment::advance(qint64 msecs)
{
    m_now = m_now.addMSecs(msecs);
}

static void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // If the file cannot be opened, a test failure is recorded and the code carries on.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(data);
}

void TestEnvironment::writePreferences(const QByteArray &json)
{
    writeFile(preferencesFile(), json);
    // The store is reset after every write, so the next read sees the new file.
    UserDefaults::ResetStandardUserDefaults();
}

void TestEnvironment::writeSystemPreferences(const QByteArray &json)
{
    writeFile(systemPreferencesFile(), json);
    UserDefaults::ResetStandardUserDefaults();
}

QByteArray TestEnvironment::readPreferences() const
{
    QFile file(preferencesFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestEnvironment::reloadPreferences()
{
    // A file of another size is parsed anew rather than served from memory.
    writePreferences(readPreferences() + '\n');
}
