/*
 * Runs the real binary on a private Xvfb display and drives that display for the end-to-end tests.
 * XServer starts Xvfb and reads back the display number the server picked. VomeltaRun builds an
 * isolated environment and output files for one run of the binary. The free functions call xdotool
 * and poll conditions. E2eTest ties these together: SetUp needs the server first, then connects
 * the client, makes the configuration folder and builds the Desktop on that client; start()
 * launches the binary with the temporary folder as its configuration home.
 */
#include "E2eSupport.h"

#include "Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <iostream>

XServer::XServer(QSize screenSize)
{
    // Width, height and a depth of 24: the default 1280x800 gives "1280x800x24".
    const QString screen = QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height());
    QProcess &process = m_server.process();
    // -displayfd lets the server pick a free display, so tests can run in parallel.
    process.setProgram(QStringLiteral("Xvfb"));
    process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                          QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    // When the server does not start, m_display stays empty, so isRunning() is false and
    // E2eTest::SetUp fails its assertion.
    if (!m_server.start())
        return;
    QByteArray out;
    QDeadlineTimer deadline(15000);
    // Reads what the server writes on fd 1 until a newline arrives, 15 seconds pass or the server
    // exits; each wait lasts at most 200 ms.
    while (!out.contains('\n') && !deadline.hasExpired() && process.state() == QProcess::Running) {
        process.waitForReadyRead(200);
        out += process.readAllStandardOutput();
    }
    bool ok = false;
    // An output of "42\n" trims to 42 and gives ":42"; output that is not a number leaves the
    // display empty.
    const int number = out.trimmed().toInt(&ok);
    if (ok)
        m_display = QStringLiteral(":%1").arg(number);
}

XServer::~XServer() = default;

void XServer::kill()
{
    m_server.kill();
}

VomeltaRun::VomeltaRun(const QString &display, const QString &configHome)
    : m_stdout(m_output.filePath(QStringLiteral("stdout")))
    , m_stderr(m_output.filePath(QStringLiteral("stderr")))
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // System configuration and runtime folders also sit under configHome, so the run does not
    // share those folders with the host session.
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), configHome + QStringLiteral("/system"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), configHome + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    // Qt's own dialogs and style, whatever desktop the tests are started from.
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    environment.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    process().setProcessEnvironment(environment);
    process().setProgram(QStringLiteral(VOMELTA_BINARY));
    process().setStandardOutputFile(m_stdout);
    process().setStandardErrorFile(m_stderr);
}

VomeltaRun::~VomeltaRun()
{
    // The description is printed only when the current test has already failed, so passing runs
    // stay quiet.
    if (::testing::Test::HasFailure())
        std::cerr << "vomelta " << describe() << std::endl;
    m_process.kill();
}

void VomeltaRun::setEnvironment(const QString &name, const QString &value)
{
    QProcessEnvironment environment = process().processEnvironment();
    // A null QString removes the variable; an empty but non-null one sets it to an empty value.
    if (value.isNull())
        environment.remove(name);
    else
        environment.insert(name, value);
    process().setProcessEnvironment(environment);
}

void VomeltaRun::setStandardErrorFile(const QString &path)
{
    // Kept so that standardError() and describe() read the file that now takes stderr.
    m_stderr = path;
    process().setStandardErrorFile(path);
}

bool VomeltaRun::start()
{
    return m_process.start();
}

bool VomeltaRun::terminate()
{
    ::kill(pid_t(pid()), SIGTERM);
    return waitForEnd(15000);
}

bool VomeltaRun::waitForEnd(int msecs)
{
    return process().waitForFinished(msecs);
}

static QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, which written() reports as "nothing".
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray VomeltaRun::standardError() const
{
    return readFile(m_stderr);
}

static std::string written(const char *channel, const QByteArray &text)
{
    // An empty stderr, for example, gives "\nits stderr: nothing".
    return std::string("\n") + channel + (text.isEmpty() ? std::string(": nothing") : ":\n" + text.toStdString());
}

std::string VomeltaRun::describe()
{
    return describeProcess(process()) + written("its stderr", standardError()) + written("its stdout", readFile(m_stdout));
}

bool xdotool(const QString &display, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    // True only when xdotool finishes within 10 seconds, exits normally and returns code 0; if it
    // cannot start, waitForFinished is false.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

QStringList moveTo(QPoint at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

bool waitUntilImpl(const std::function<bool()> &predicate, int msecs)
{
    QDeadlineTimer deadline(msecs);
    // The predicate is tested before the deadline, so one that already holds returns true even
    // with msecs at 0.
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(25); // polling the X server for a condition, not timing
    }
    return true;
}

E2eTest::E2eTest() = default;

E2eTest::E2eTest(QSize screenSize)
    : server(screenSize)
{
}

// The desktop goes before the client it reads the display with, and both before the server.
E2eTest::~E2eTest()
{
    // The other members then go in reverse order of declaration: dir, client, and the server last.
    desktop.reset();
}

void E2eTest::SetUp()
{
    // A failed assertion returns from SetUp early and leaves client and desktop null.
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    client = std::make_unique<XClient>(server.display());
    ASSERT_TRUE(client->isConnected());
    // The preferences file lives in this folder, because the run's configuration home is
    // dir.path().
    QDir(dir.path()).mkpath(QStringLiteral("vomelta"));
    // The Desktop keeps a reference to *client, so the client must outlive it.
    desktop = std::make_unique<Desktop>(server.display(), dir.filePath(QStringLiteral("desktop")), *client);
}

QString E2eTest::preferencesFile() const
{
    return dir.filePath(QStringLiteral("vomelta/vomelta.json"));
}

void E2eTest::writePreferences(const QByteArray &json)
{
    QFile file(preferencesFile());
    // Truncate replaces any preferences written before.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

QJsonObject E2eTest::storedPreferences() const
{
    QFile file(preferencesFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A missing file or text that is not a JSON object gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::unique_ptr<VomeltaRun> E2eTest::start()
{
    auto run = std::make_unique<VomeltaRun>(server.display(), dir.path());
    // A failed start is only a non-fatal failure: the run is still returned, and its destructor
    // prints the description.
    EXPECT_TRUE(run->start());
    return run;
}

void E2eTest::endCleanly(VomeltaRun &run)
{
    // When the process does not end within 15 seconds, the exit checks below are skipped.
    ASSERT_TRUE(run.terminate());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.standardError().toStdString();
}

std::vector<XWindow> E2eTest::waitForWindows(const VomeltaRun &run, std::size_t count)
{
    std::vector<XWindow> windows;
    waitUntil([&] {
        windows = client->windowsOf(run.pid());
        // More windows than count also stop the wait; on timeout the last, possibly shorter, list
        // is returned.
        return windows.size() >= count;
    });
    return windows;
}

std::optional<XWindow> E2eTest::findWindow(const VomeltaRun &run, quint32 id) const
{
    for (const XWindow &w : client->windowsOf(run.pid()))
        if (w.id == id)
            return w;
    return std::nullopt;
}

XWindow E2eTest::waitForOnlyWindow(const VomeltaRun &run, const QRect &expected)
{
    XWindow shown;
    waitUntil([&] {
        const std::vector<XWindow> windows = client->windowsOf(run.pid());
        shown = windows.size() == 1 ? windows[0] : XWindow{};
        return shown.geometry == expected;
    });
    return shown;
}

bool E2eTest::xdo(const QStringList &arguments)
{
    return xdotool(server.display(), arguments);
}

bool E2eTest::keys(const QStringList &names)
{
    return xdo(QStringList{QStringLiteral("key")} + names);
}

bool E2eTest::type(const QString &text)
{
    return xdo({QStringLiteral("type"), text});
}

bool E2eTest::focus(quint32 window)
{
    // --sync makes xdotool wait until the window has the focus.
    return xdo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)});
}

bool E2eTest::click(QPoint at, int button)
{
    return xdo(moveTo(at) + QStringList{QStringLiteral("click"), QString::number(button)});
}

bool E2eTest::drag(QPoint from, QPoint by)
{
    // From (100,100) by (40,20): press at (100,100), move to (120,110), then (140,120), release.
    return xdo(moveTo(from) + QStringList{QStringLiteral("mousedown"), QStringLiteral("1")} + moveTo(from + by / 2)
               + moveTo(from + by) + QStringList{QStringLiteral("mouseup"), QStringLiteral("1")});
}
