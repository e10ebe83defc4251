#include "platform/base/PlainWindowSystem.h"

#include <QGuiApplication>
#include <QWindow>

TPlainWindowSystem::~TPlainWindowSystem() = default;

void TPlainWindowSystem::ShapeToPicture(QWindow &, const QImage &, bool)
{
    // The window shows whole; its transparent pixels show the desktop where the platform
    // blends them.
}

bool TPlainWindowSystem::StartSystemMove(QWindow &Window, QPointF)
{
    return Window.startSystemMove();
}

bool TPlainWindowSystem::PointerButtonHeld() const
{
    return QGuiApplication::mouseButtons() != Qt::NoButton;
}
