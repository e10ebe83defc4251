#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

// The application-icon menu that the system hands back when asked for it.
struct TDockMenuItem
{
    QString Title;
    quintptr Tag = 0;
};

struct TDockMenu
{
    QString Title;
    std::vector<TDockMenuItem> Items;
};

// Sent when the application icon's menu is requested; a listener may fill ReturnValue.
struct TApplicationDockMenuMessage
{
    std::optional<TDockMenu> ReturnValue;
};

// Sent when an item of that menu has been chosen.
struct TApplicationMenuClickedMessage
{
    quintptr Tag = 0;
};

// Delivers the two application messages to their listeners, synchronously, on the
// main thread, in the order of subscription.
class TMessageManager final
{
public:
    using TDockMenuListener = std::function<void(TApplicationDockMenuMessage &)>;
    using TMenuClickedListener = std::function<void(const TApplicationMenuClickedMessage &)>;

    static TMessageManager &DefaultManager();

    int SubscribeToMessage(TDockMenuListener Listener);
    int SubscribeToMessage(TMenuClickedListener Listener);

    void SendMessage(TApplicationDockMenuMessage &Message);
    void SendMessage(const TApplicationMenuClickedMessage &Message);

private:
    TMessageManager() = default;

    int FLastId = 0;
    std::vector<TDockMenuListener> FDockMenuListeners;
    std::vector<TMenuClickedListener> FMenuClickedListeners;
};
