#pragma once
// The platform's units: window geometry in twips (1440 per inch, 15 per pixel at 96 dpi) and
// colours as the decimal colour value with red in the low byte (255 red, 65280 green).
#include <QColor>

namespace platform::ui {

int TwipsPerPixelX();
int TwipsPerPixelY();
int PixelsFromTwipsX(int twips);
int PixelsFromTwipsY(int twips);
int TwipsFromPixelsX(int pixels);
int TwipsFromPixelsY(int pixels);

QColor QColorFromValue(long value);
long ValueFromQColor(const QColor& colour);

}  // namespace platform::ui
