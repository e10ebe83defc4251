#pragma once

#include <QPushButton>

#include <cstdint>

// The colour picker of the settings dialog: a button showing the colour as a swatch
// that opens a colour dialog with an alpha channel. The value is a 32-bit ARGB
// colour, alpha in the top byte; every change of it is reported, also from code.
class TComboColorBox final : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TComboColorBox)

public:
    explicit TComboColorBox(QWidget *parent = nullptr);

    std::uint32_t Color() const { return FColor; }
    void SetColor(std::uint32_t Value);

Q_SIGNALS:
    void Change();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void PickColor();

    std::uint32_t FColor = 0xFF000000u;
};
