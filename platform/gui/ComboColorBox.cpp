#include "platform/gui/ComboColorBox.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

TComboColorBox::TComboColorBox(QWidget *parent)
    : QPushButton(parent)
{
    connect(this, &QAbstractButton::clicked, this, &TComboColorBox::PickColor);
}

void TComboColorBox::SetColor(std::uint32_t Value)
{
    if (Value == FColor)
        return;
    FColor = Value;
    update();
    Q_EMIT Change();
}

void TComboColorBox::PickColor()
{
    // The colour under the cursor is taken at once, so the preview follows the
    // picker; leaving the picker with cancel puts the old colour back.
    const std::uint32_t Original = FColor;
    QColorDialog Dialog(QColor::fromRgba(FColor), this);
    Dialog.setOption(QColorDialog::ShowAlphaChannel);
    connect(&Dialog, &QColorDialog::currentColorChanged, this,
            [this](const QColor &Value) { SetColor(Value.rgba()); });
    if (Dialog.exec() == QDialog::Accepted)
        SetColor(Dialog.selectedColor().rgba());
    else
        SetColor(Original);
}

void TComboColorBox::paintEvent(QPaintEvent *)
{
    QStylePainter Painter(this);
    QStyleOptionButton Option;
    initStyleOption(&Option);
    Painter.drawControl(QStyle::CE_PushButton, Option);

    const QRect Swatch = style()->subElementRect(QStyle::SE_PushButtonContents, &Option, this).adjusted(2, 2, -2, -2);
    // A checkerboard under the swatch shows how transparent the colour is.
    const int Cell = qMax(2, Swatch.height() / 2);
    for (int Y = Swatch.top(); Y <= Swatch.bottom(); Y += Cell)
        for (int X = Swatch.left(); X <= Swatch.right(); X += Cell) {
            const bool Dark = ((X - Swatch.left()) / Cell + (Y - Swatch.top()) / Cell) % 2 != 0;
            Painter.fillRect(QRect(X, Y, Cell, Cell).intersected(Swatch), Dark ? Qt::lightGray : Qt::white);
        }
    Painter.fillRect(Swatch, QColor::fromRgba(FColor));
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawRect(Swatch.adjusted(0, 0, -1, -1));
}
