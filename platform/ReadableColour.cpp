#include "platform/ReadableColour.h"

#include <algorithm>
#include <cmath>

double RelativeLuminance(const QColor& colour) {
  auto channel = [](double v) {
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const QColor c = colour.toRgb();
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double ratio) {
  const QColor start = wanted.toRgb();
  if (ContrastRatio(start, background) >= ratio) return start;
  // White and black are the two ends: the one with the more contrast is the way to go.
  const QColor end = ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background)
                         ? QColor(Qt::white)
                         : QColor(Qt::black);
  auto mix = [&](double t) {
    return QColor::fromRgbF(
        static_cast<float>(start.redF() + (end.redF() - start.redF()) * t),
        static_cast<float>(start.greenF() + (end.greenF() - start.greenF()) * t),
        static_cast<float>(start.blueF() + (end.blueF() - start.blueF()) * t));
  };
  // The contrast grows steadily along the way: halving finds the least mix that is enough.
  double low = 0;
  double high = 1;
  for (int i = 0; i < 20; ++i) {
    const double middle = (low + high) / 2;
    (ContrastRatio(mix(middle), background) >= ratio ? high : low) = middle;
  }
  // In 8-bit channels, as drawn; rounding may lose a little of the contrast, so a little more mix.
  auto drawn = [&](double t) {
    const QColor c = mix(t);
    return QColor(c.red(), c.green(), c.blue());
  };
  QColor found = drawn(high);
  for (; ContrastRatio(found, background) < ratio && high < 1; found = drawn(high)) {
    high = std::min(1.0, high + 0.01);
  }
  return found;
}
