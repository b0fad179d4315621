#pragma once

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>

#include <algorithm>
#include <cmath>

namespace ulvo::test {

// The WCAG 2 relative luminance of an opaque colour.
inline double luminance(const QColor &colour)
{
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The WCAG contrast ratio of `foreground` drawn on `background` (a translucent colour, as the
// label colours are, composited over it first): 1 for none, 21 for black on white. Black text
// on a dark editor theme measures about 1.2.
inline double contrast(const QColor &foreground, const QColor &background)
{
    const double a = foreground.alphaF();
    const QColor drawn = QColor::fromRgbF(a * foreground.redF() + (1 - a) * background.redF(),
                                          a * foreground.greenF() + (1 - a) * background.greenF(),
                                          a * foreground.blueF() + (1 - a) * background.blueF());
    const double x = luminance(drawn);
    const double y = luminance(background);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The strongest contrast any pixel of `area` in a grabbed image has against `background`: for
// text drawn there, about that of its colour (the stems of anti-aliased glyphs are solid).
inline double strongestContrast(const QImage &image, const QRect &area, const QColor &background)
{
    double strongest = 1;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
    }
    return strongest;
}

// `light` as a dark desktop's theme turns it: dark backgrounds, light text.
inline QPalette darkDesktopPalette(QPalette light)
{
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        light.setColor(role, QColor(0x20, 0x20, 0x20));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        light.setColor(role, QColor(0xe0, 0xe0, 0xe0));
    return light;
}

} // namespace ulvo::test
