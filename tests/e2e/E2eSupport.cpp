#include "E2eSupport.h"

#include "Desktop.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QThread>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

template <typename T>
struct FreeDeleter
{
    void operator()(T *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t internAtom(xcb_connection_t *c, const char *name)
{
    XcbReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

XServer::XServer(QSize screenSize)
{
    const QString screen = QStringLiteral("%1x%2x24").arg(screenSize.width()).arg(screenSize.height());
    // -displayfd lets the server pick a free display, so tests can run in parallel.
    m_process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                             QStringLiteral("-screen"), QStringLiteral("0"),
                                             screen, QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp")});
    if (!m_process.waitForStarted(10000))
        return;
    QByteArray out;
    QDeadlineTimer deadline(15000);
    while (!out.contains('\n') && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(200);
        out += m_process.readAllStandardOutput();
    }
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (ok)
        m_display = QStringLiteral(":%1").arg(number);
}

XServer::~XServer()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

void XServer::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

XClient::XClient(const QString &display)
{
    int screenNumber = 0;
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    m_connection = c;
    m_root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

XClient::~XClient()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

namespace {

std::optional<quint32> cardinalProperty(xcb_connection_t *c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1), nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t *c, xcb_window_t parent)
{
    XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return {};
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

bool isViewable(xcb_connection_t *c, xcb_window_t w)
{
    XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

std::vector<XWindow> XClient::windowsOf(qint64 pid) const
{
    std::vector<XWindow> result;
    if (!m_connection)
        return result;
    xcb_connection_t *c = m_connection;
    const xcb_atom_t pidAtom = internAtom(c, "_NET_WM_PID");
    // Window managers put a client one or two levels below the root (frame, then a holder);
    // a tray host embeds icons in its own panel.
    const std::function<void(xcb_window_t, xcb_window_t, int)> visit = [&](xcb_window_t w, xcb_window_t toplevel,
                                                                         int depth) {
        if (!isViewable(c, w))
            return;
        const std::optional<quint32> windowPid = cardinalProperty(c, w, pidAtom, XCB_ATOM_CARDINAL);
        if (windowPid && qint64(*windowPid) == pid) {
            XcbReply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
            XcbReply<xcb_translate_coordinates_reply_t> origin(
                xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, m_root, 0, 0), nullptr));
            if (geometry && origin)
                result.push_back({w, QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height),
                                  toplevel});
            return;
        }
        if (depth < 4)
            for (const xcb_window_t child : childrenOf(c, w))
                visit(child, toplevel, depth + 1);
    };
    for (const xcb_window_t w : childrenOf(c, m_root))
        visit(w, w, 0);
    return result;
}

quint32 XClient::selectionOwner(const char *selection) const
{
    if (!m_connection)
        return 0;
    const xcb_atom_t atom = internAtom(m_connection, selection);
    XcbReply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom), nullptr));
    return owner ? owner->owner : 0;
}

quint32 XClient::supportingWmCheck() const
{
    if (!m_connection)
        return 0;
    const xcb_atom_t check = internAtom(m_connection, "_NET_SUPPORTING_WM_CHECK");
    const std::optional<quint32> window = cardinalProperty(m_connection, m_root, check, XCB_ATOM_WINDOW);
    // The check window names itself while its window manager runs.
    if (!window || cardinalProperty(m_connection, *window, check, XCB_ATOM_WINDOW) != window)
        return 0;
    return *window;
}

QList<QByteArray> XClient::windowState(quint32 window) const
{
    QList<QByteArray> names;
    if (!m_connection)
        return names;
    xcb_connection_t *c = m_connection;
    const xcb_atom_t stateAtom = internAtom(c, "_NET_WM_STATE");
    XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr));
    if (!reply)
        return names;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    for (int i = 0; i < count; ++i) {
        XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr));
        if (name)
            names.append(QByteArray(xcb_get_atom_name_name(name.get()), xcb_get_atom_name_name_length(name.get())));
    }
    return names;
}

QImage XClient::grab(const QRect &rect) const
{
    if (!m_connection)
        return {};
    xcb_connection_t *c = m_connection;
    XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(rect.x()), std::int16_t(rect.y()),
                      std::uint16_t(rect.width()), std::uint16_t(rect.height()), ~0u),
        nullptr));
    if (!image || image->depth != 24)
        return {};
    const uchar *data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    const int stride = length / rect.height();
    return QImage(data, rect.width(), rect.height(), stride, QImage::Format_RGB32).copy();
}

quint32 XClient::inputFocus() const
{
    if (!m_connection)
        return 0;
    XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!reply || reply->focus == m_root || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    return reply->focus;
}

QList<quint32> XClient::clientList() const
{
    QList<quint32> windows;
    if (!m_connection)
        return windows;
    const xcb_atom_t list = internAtom(m_connection, "_NET_CLIENT_LIST");
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, m_root, list, XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!reply)
        return windows;
    const auto *ids = static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        windows.append(ids[i]);
    return windows;
}

QRegion XClient::shape(quint32 window, bool input) const
{
    QRegion region;
    if (!m_connection)
        return region;
    XcbReply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        m_connection,
        xcb_shape_get_rectangles(m_connection, window, input ? XCB_SHAPE_SK_INPUT : XCB_SHAPE_SK_BOUNDING),
        nullptr));
    if (!reply)
        return region;
    const xcb_rectangle_t *rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region;
}

bool XClient::canGrabPointer() const
{
    if (!m_connection)
        return false;
    XcbReply<xcb_grab_pointer_reply_t> reply(xcb_grab_pointer_reply(
        m_connection,
        xcb_grab_pointer(m_connection, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    xcb_ungrab_pointer(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

bool XClient::canGrabKeyboard() const
{
    if (!m_connection)
        return false;
    XcbReply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(
        m_connection,
        xcb_grab_keyboard(m_connection, 0, m_root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr));
    xcb_ungrab_keyboard(m_connection, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
    return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

bool XClient::setRootColour(QRgb colour) const
{
    if (!m_connection)
        return false;
    const quint32 pixel = colour & 0xFFFFFFu;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_BACK_PIXEL, &pixel);
    XcbReply<xcb_generic_error_t> error(
        xcb_request_check(m_connection, xcb_clear_area_checked(m_connection, 0, m_root, 0, 0, 0, 0)));
    return !error;
}

VomeltaRun::VomeltaRun(const QString &display, const QString &configHome)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), configHome + QStringLiteral("/system"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), configHome + QStringLiteral("/runtime"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("ja_JP.UTF-8"));
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Qt's own dialogs and style, whatever desktop the tests are started from.
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    environment.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
    environment.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
    m_process.setProcessEnvironment(environment);
    m_process.setProgram(QStringLiteral(VOMELTA_BINARY));
}

VomeltaRun::~VomeltaRun()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void VomeltaRun::setEnvironment(const QString &name, const QString &value)
{
    QProcessEnvironment environment = m_process.processEnvironment();
    if (value.isNull())
        environment.remove(name);
    else
        environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

bool VomeltaRun::start()
{
    m_process.start();
    return m_process.waitForStarted(10000);
}

bool VomeltaRun::terminate()
{
    ::kill(pid_t(m_process.processId()), SIGTERM);
    return waitForEnd(15000);
}

bool VomeltaRun::waitForEnd(int msecs)
{
    return m_process.waitForFinished(msecs);
}

QByteArray VomeltaRun::standardError()
{
    return m_process.readAllStandardError();
}

bool xdotool(const QString &display, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

bool waitUntilImpl(const std::function<bool()> &predicate, int msecs)
{
    QDeadlineTimer deadline(msecs);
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
    desktop.reset();
}

void E2eTest::SetUp()
{
    ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
    client = std::make_unique<XClient>(server.display());
    ASSERT_TRUE(client->isConnected());
    QDir(dir.path()).mkpath(QStringLiteral("vomelta"));
    desktop = std::make_unique<Desktop>(server.display(), dir.filePath(QStringLiteral("desktop")), *client);
}

QString E2eTest::preferencesFile() const
{
    return dir.filePath(QStringLiteral("vomelta/vomelta.json"));
}

void E2eTest::writePreferences(const QByteArray &json)
{
    QFile file(preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
}

QJsonObject E2eTest::storedPreferences() const
{
    QFile file(preferencesFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

std::unique_ptr<VomeltaRun> E2eTest::start()
{
    auto run = std::make_unique<VomeltaRun>(server.display(), dir.path());
    EXPECT_TRUE(run->start());
    return run;
}

void E2eTest::endCleanly(VomeltaRun &run)
{
    ASSERT_TRUE(run.terminate());
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0) << run.standardError().toStdString();
}
