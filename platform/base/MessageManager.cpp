/*
 * A single process-wide manager keeps one listener list for each message kind. SendMessage calls
 * every listener of that kind in subscription order.
 */
#include "platform/base/MessageManager.h"

TMessageManager &TMessageManager::DefaultManager()
{
    static TMessageManager Manager;
    return Manager;
}

int TMessageManager::SubscribeToMessage(TDockMenuListener Listener)
{
    FDockMenuListeners.push_back(std::move(Listener));
    // One counter serves both lists, so ids are unique across both kinds; the first subscription
    // gets 1.
    return ++FLastId;
}

int TMessageManager::SubscribeToMessage(TMenuClickedListener Listener)
{
    FMenuClickedListeners.push_back(std::move(Listener));
    return ++FLastId;
}

void TMessageManager::SendMessage(TApplicationDockMenuMessage &Message)
{
    // A copy, so that a listener may subscribe without invalidating this loop.
    const auto Listeners = FDockMenuListeners;
    // Each listener gets the same message in turn, so a later listener sees, and may replace, a
    // ReturnValue set earlier.
    for (const auto &Listener : Listeners)
        Listener(Message);
}

void TMessageManager::SendMessage(const TApplicationMenuClickedMessage &Message)
{
    const auto Listeners = FMenuClickedListeners;
    for (const auto &Listener : Listeners)
        Listener(Message);
}
