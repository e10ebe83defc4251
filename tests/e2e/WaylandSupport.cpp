#include "WaylandSupport.h"

#include "E2eSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

} // namespace

Weston::Weston(bool xwayland)
{
    if (!m_runtime.isValid())
        return;
    const QString name = QStringLiteral("wayland-test");
    const QString log = m_runtime.filePath(QStringLiteral("weston.log"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(log);
    QStringList arguments{QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + name,
                          QStringLiteral("--no-config"), QStringLiteral("--idle-time=0")};
    if (xwayland)
        arguments << QStringLiteral("--xwayland");
    m_process.start(QStringLiteral("weston"), arguments);
    if (!m_process.waitForStarted(10000))
        return;

    const QString socket = m_runtime.filePath(name);
    const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
    QString display;
    const bool up = waitUntil([&] {
        if (m_process.state() != QProcess::Running || !QFileInfo::exists(socket))
            return false;
        if (!xwayland)
            return true;
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(file.readAll()));
        display = match.captured(1);
        return match.hasMatch();
    }, 15000);
    if (!up)
        return;
    m_socket = socket;
    m_xDisplay = display;
}

Weston::~Weston()
{
    m_process.terminate();
    if (!m_process.waitForFinished(5000))
        m_process.kill();
    m_process.waitForFinished(5000);
}

int mappedXWindowsOf(const QString &display, qint64 pid)
{
    xcb_connection_t *c = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    const auto disconnect = std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t *)>(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return -1;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    static const char pidName[] = "_NET_WM_PID";
    Reply<xcb_intern_atom_reply_t> pidAtom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof pidName - 1, pidName), nullptr));
    if (!pidAtom)
        return -1;

    int count = 0;
    const std::function<void(xcb_window_t, int)> visit = [&](xcb_window_t w, int depth) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return;
        Reply<xcb_get_property_reply_t> property(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, pidAtom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (property && xcb_get_property_value_length(property.get()) == 4) {
            if (*static_cast<const quint32 *>(xcb_get_property_value(property.get())) == quint32(pid))
                ++count;
            return;
        }
        if (depth >= 3)
            return;
        Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        if (!tree)
            return;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            visit(children[i], depth + 1);
    };
    visit(root, 0);
    return count;
}
