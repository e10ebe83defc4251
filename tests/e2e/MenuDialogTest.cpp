#include "E2eSupport.h"

#include <QStringList>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace {

// Hears of every top-level window that any client of the display makes or maps, and
// reads window titles.
class TopLevelWatch final
{
public:
    explicit TopLevelWatch(const QString &display)
    {
        int screenNumber = 0;
        m_connection = xcb_connect(display.toLocal8Bit().constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(m_connection,
                              xcb_change_window_attributes_checked(m_connection, root, XCB_CW_EVENT_MASK, &mask)),
            &std::free);
        m_watching = !error;
    }
    ~TopLevelWatch() { xcb_disconnect(m_connection); }
    TopLevelWatch(const TopLevelWatch &) = delete;
    TopLevelWatch &operator=(const TopLevelWatch &) = delete;

    bool isWatching() const { return m_watching; }

    // Takes in what the server has reported so far.
    void collect()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event);
                m_created[created->window] = QSize(created->width, created->height);
                break;
            }
            case XCB_MAP_NOTIFY:
                m_mapped.insert(reinterpret_cast<const xcb_map_notify_event_t *>(event)->window);
                break;
            default:
                break;
            }
            std::free(event);
        }
    }

    // Every window made, with its size when made; every window mapped.
    const std::map<quint32, QSize> &created() const { return m_created; }

    QString title(quint32 window) const
    {
        static const char name[] = "_NET_WM_NAME";
        const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
            xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
            &std::free);
        if (!atom)
            return {};
        const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
            xcb_get_property_reply(m_connection,
                                   xcb_get_property(m_connection, 0, window, atom->atom, XCB_ATOM_ANY, 0, 1024),
                                   nullptr),
            &std::free);
        if (!property)
            return {};
        return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(property.get())),
                                 xcb_get_property_value_length(property.get()));
    }
    const std::set<quint32> &mapped() const { return m_mapped; }

private:
    xcb_connection_t *m_connection = nullptr;
    bool m_watching = false;
    std::map<quint32, QSize> m_created;
    std::set<quint32> m_mapped;
};

class MenuDialogTest : public E2eTest
{
protected:
    std::vector<XWindow> windowsBesides(const VomeltaRun &run, const std::vector<XWindow> &known) const
    {
        std::vector<XWindow> others;
        for (const XWindow &w : client->windowsOf(run.pid()))
            if (std::none_of(known.begin(), known.end(), [&](const XWindow &k) { return k.id == w.id; }))
                others.push_back(w);
        return others;
    }

    bool waitForOtherCount(const VomeltaRun &run, const std::vector<XWindow> &known, std::size_t count)
    {
        return waitUntil([&] { return windowsBesides(run, known).size() == count; });
    }

    bool keys(const QStringList &names) { return xdotool(server.display(), QStringList{QStringLiteral("key")} + names); }

    bool click(const QPoint &at, int button = 1)
    {
        return xdotool(server.display(), {QStringLiteral("mousemove"), QString::number(at.x()),
                                          QString::number(at.y()), QStringLiteral("click"),
                                          QString::number(button)});
    }
};

// The root form is shown once at start, so that it takes no mouse event, and hidden at
// once: its window is made but never mapped, and no window other than the task windows
// ever reaches the screen.
TEST_F(MenuDialogTest, OnlyTheTaskWindowsEverReachTheScreen)
{
    TopLevelWatch watch(server.display());
    ASSERT_TRUE(watch.isWatching());
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20}, "20261202090000000": {"X": 300, "Y": 400}})");
    auto run = start();
    std::vector<XWindow> tasks;
    ASSERT_TRUE(waitUntil([&] {
        tasks = client->windowsOf(run->pid());
        return tasks.size() == 2;
    }));
    watch.collect();
    endCleanly(*run);
    watch.collect();

    std::set<quint32> taskIds;
    for (const XWindow &task : tasks)
        taskIds.insert(task.id);
    EXPECT_EQ(watch.mapped(), taskIds);

    bool rootFormMade = false;
    for (const auto &[window, size] : watch.created())
        rootFormMade = rootFormMade || (size == QSize(100, 100) && !watch.mapped().count(window));
    EXPECT_TRUE(rootFormMade) << "the root form was never shown, so no window was made for it";
}

// Qt's own dialogs speak the program's language.
TEST_F(MenuDialogTest, TheColourDialogIsTitledInJapanese)
{
    TopLevelWatch watch(server.display());
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20, "Scale": 0.5}})");
    auto run = start();
    std::vector<XWindow> tasks;
    ASSERT_TRUE(waitUntil([&] {
        tasks = client->windowsOf(run->pid());
        return tasks.size() == 1;
    }));

    // Right button, "タスク", the task's submenu, "設定": the only way to the dialog here.
    ASSERT_TRUE(xdotool(server.display(),
                        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(tasks[0].id)}));
    ASSERT_TRUE(click(tasks[0].geometry.center(), 3));
    ASSERT_TRUE(waitForOtherCount(*run, tasks, 1)) << "no right-button menu";
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}));
    ASSERT_TRUE(waitForOtherCount(*run, tasks, 2)) << "no task menu";
    ASSERT_TRUE(keys({QStringLiteral("Down"), QStringLiteral("Right")}));
    ASSERT_TRUE(waitForOtherCount(*run, tasks, 3)) << "no submenu of the task";
    ASSERT_TRUE(keys({QStringLiteral("Return")}));
    std::vector<XWindow> settings;
    ASSERT_TRUE(waitUntil([&] {
        settings = windowsBesides(*run, tasks);
        return settings.size() == 1 && settings[0].geometry.size() == QSize(459, 308);
    })) << "the settings dialog did not open";

    ASSERT_TRUE(click(settings[0].geometry.topLeft() + QPoint(248 + 28, 28 + 11)));
    std::vector<XWindow> beneath = tasks;
    beneath.push_back(settings[0]);
    std::vector<XWindow> picker;
    ASSERT_TRUE(waitUntil([&] {
        picker = windowsBesides(*run, beneath);
        return picker.size() == 1;
    })) << "the colour dialog did not open";
    // The window system's title ends with the application's name.
    EXPECT_TRUE(waitUntil([&] { return watch.title(picker[0].id).startsWith(QStringLiteral("色を選択")); }))
        << "titled " << watch.title(picker[0].id).toStdString();
    endCleanly(*run);
}

} // namespace
