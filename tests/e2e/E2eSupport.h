#pragma once

#include <QByteArray>
#include <QList>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QRegion>
#include <QString>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

struct xcb_connection_t;
class Desktop;

// A private Xvfb display for one test.
class XServer final
{
public:
    explicit XServer(QSize screenSize = QSize(1280, 800));
    ~XServer();

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }
    // Ends the server at once, as a crash or the end of an X session does.
    void kill();

private:
    QProcess m_process;
    QString m_display;
};

struct XWindow
{
    quint32 id = 0;
    QRect geometry; // in root coordinates
    // The child of the root that holds the window: the window manager's frame, or the
    // window itself where nothing reparents it.
    quint32 toplevel = 0;
};

// Reads windows and pixels straight from the X server.
class XClient final
{
public:
    explicit XClient(const QString &display);
    ~XClient();

    bool isConnected() const { return m_connection != nullptr; }
    // The mapped client windows of the process, in stacking order (bottom first), also
    // inside a window manager's frames.
    std::vector<XWindow> windowsOf(qint64 pid) const;
    // The window that owns the named selection, 0 when none does.
    quint32 selectionOwner(const char *selection) const;
    // The window manager's EWMH check window, 0 when no window manager names one.
    quint32 supportingWmCheck() const;
    // The names of the atoms in a window's _NET_WM_STATE.
    QList<QByteArray> windowState(quint32 window) const;
    QImage grab(const QRect &rect) const;
    // Gives the desktop (the root window of the 24-bit screen) one colour.
    bool setRootColour(QRgb colour) const;
    // The window that has the keyboard focus; 0 when none or only the root has it.
    quint32 inputFocus() const;
    // The windows that the window manager lists for taskbars and pagers (_NET_CLIENT_LIST).
    QList<quint32> clientList() const;
    // A window's bounding or input shape, in its own coordinates.
    QRegion shape(quint32 window, bool input) const;
    // False while another client holds the pointer (or the keyboard) grabbed.
    bool canGrabPointer() const;
    bool canGrabKeyboard() const;

private:
    xcb_connection_t *m_connection = nullptr;
    quint32 m_root = 0;
};

// The real binary with its own configuration folders on a given display.
class VomeltaRun final
{
public:
    VomeltaRun(const QString &display, const QString &configHome);
    ~VomeltaRun();

    // Before start: a variable for this run only (a null value removes it), the
    // program's arguments, and a file that takes what it writes on stderr.
    void setEnvironment(const QString &name, const QString &value);
    void setArguments(const QStringList &arguments) { m_process.setArguments(arguments); }
    void setStandardErrorFile(const QString &path) { m_process.setStandardErrorFile(path); }

    bool start();
    qint64 pid() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Waits, pumping no events of our own, until the predicate holds or the time is up.
    bool terminate(); // SIGTERM, then waits for a clean end
    bool waitForEnd(int msecs);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QByteArray standardError();

private:
    QProcess m_process;
};

// Runs xdotool on the display; false when it fails.
bool xdotool(const QString &display, const QStringList &arguments);

// Polls the predicate, without sleeping the test for a fixed time, until it holds.
template <typename Predicate>
bool waitUntil(Predicate predicate, int msecs = 10000);
bool waitUntilImpl(const std::function<bool()> &predicate, int msecs);
template <typename Predicate>
bool waitUntil(Predicate predicate, int msecs)
{
    return waitUntilImpl(predicate, msecs);
}

// A private display, a client on it and a configuration folder for one test of
// the real binary.
class E2eTest : public ::testing::Test
{
protected:
    E2eTest();
    explicit E2eTest(QSize screenSize);
    ~E2eTest() override;
    void SetUp() override;

    QString preferencesFile() const;
    void writePreferences(const QByteArray &json);
    QJsonObject storedPreferences() const;

    std::unique_ptr<VomeltaRun> start();
    // Ends the run with SIGTERM and expects a clean exit.
    void endCleanly(VomeltaRun &run);

    XServer server;
    std::unique_ptr<XClient> client;
    QTemporaryDir dir;
    // Nothing runs on the display until a test starts it.
    std::unique_ptr<Desktop> desktop;
};
