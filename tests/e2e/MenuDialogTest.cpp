#include "SessionFixture.h"

#include <QStringList>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace {

// Hears of every top-level window that any client of the display makes or maps.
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

    const std::set<quint32> &mapped() const { return m_mapped; }

private:
    xcb_connection_t *m_connection = nullptr;
    bool m_watching = false;
    std::map<quint32, QSize> m_created;
    std::set<quint32> m_mapped;
};

class MenuDialogTest : public SessionFixture
{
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
    writePreferences(R"({"20261201090000000": {"X": 10, "Y": 20, "Scale": 0.5}})");
    auto run = start();
    std::vector<XWindow> tasks;
    ASSERT_TRUE(waitUntil([&] {
        tasks = client->windowsOf(run->pid());
        return tasks.size() == 1;
    }));

    // Right button, "タスク", the task's submenu, "設定": the only way to the dialog here.
    chooseTaskCommand(*run, tasks, tasks[0], 0, 0);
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
    const auto title = [&] { return QString::fromUtf8(client->text(picker[0].id, "_NET_WM_NAME")); };
    EXPECT_TRUE(waitUntil([&] { return title().startsWith(QStringLiteral("色を選択")); }))
        << "titled " << title().toStdString();
    endCleanly(*run);
}

} // namespace
