#include "platform/base/PlatformChoice.h"

#include <QLatin1StringView>

namespace PlatformChoice {

namespace {

// Qt reads "-platform NAME" and "--platform NAME".
bool PlatformArgumentGiven(const QStringList &Arguments)
{
    for (qsizetype i = 1; i + 1 < Arguments.size(); ++i) {
        const QString &Argument = Arguments.at(i);
        if (Argument == QLatin1StringView("-platform") || Argument == QLatin1StringView("--platform"))
            return true;
    }
    return false;
}

} // namespace

QByteArray Choose(const std::function<QByteArray(const char *)> &Environment, const QStringList &Arguments)
{
    if (!Environment("QT_QPA_PLATFORM").isEmpty() || PlatformArgumentGiven(Arguments))
        return {};
    if (Environment("DISPLAY").isEmpty())
        return {};
    // WAYLAND_SOCKET is a socket handed over by the compositor; XDG_SESSION_TYPE alone also
    // makes Qt pick Wayland.
    const bool Wayland = !Environment("WAYLAND_DISPLAY").isEmpty() || !Environment("WAYLAND_SOCKET").isEmpty()
        || Environment("XDG_SESSION_TYPE") == "wayland";
    return Wayland ? QByteArray("xcb;wayland") : QByteArray();
}

void Apply(int argc, char **argv)
{
    QStringList Arguments;
    for (int i = 0; i < argc; ++i)
        Arguments.append(QString::fromLocal8Bit(argv[i]));
    const QByteArray Chosen = Choose([](const char *Name) { return qgetenv(Name); }, Arguments);
    if (!Chosen.isEmpty())
        qputenv("QT_QPA_PLATFORM", Chosen);
}

} // namespace PlatformChoice
