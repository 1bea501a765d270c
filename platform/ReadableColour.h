#pragma once

#include <QColor>

// Colours of text that stay readable on the background they are drawn on, whatever the desktop's
// palette: contrast as the web's accessibility guidelines count it (WCAG 2 relative luminance).

// The relative luminance of a colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
// The contrast ratio of two colours, 1 (alike) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);
// `wanted` when it has at least `ratio` against `background`; otherwise the nearest colour that
// has, mixed from `wanted` towards white on a dark background and towards black on a light one.
QColor ReadableOn(const QColor& wanted, const QColor& background, double ratio = 4.5);
