/*
 * Converts between twips and pixels by a whole number of twips per pixel, read from the primary
 * screen at each call, and between Qt colours and colour numbers.
 */
#include "platform/ui/Units.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace platform::ui {
namespace {
int TwipsPerPixel(bool horizontal) {
  QScreen* screen = QGuiApplication::primaryScreen();
  double dpi = screen ? (horizontal ? screen->logicalDotsPerInchX() : screen->logicalDotsPerInchY()) : 96.0;
  if (dpi <= 0) dpi = 96.0;
  // 96 dpi gives 15 and 144 gives 10. Above 2880 dpi this rounds to 0, and the 15 below keeps the
  // divisions from dividing by zero.
  int tpp = static_cast<int>(std::lround(1440.0 / dpi));
  return tpp > 0 ? tpp : 15;
}
}  // namespace

int TwipsPerPixelX() { return TwipsPerPixel(true); }
int TwipsPerPixelY() { return TwipsPerPixel(false); }
int PixelsFromTwipsX(int twips) { return static_cast<int>(std::lround(double(twips) / TwipsPerPixelX())); }
int PixelsFromTwipsY(int twips) { return static_cast<int>(std::lround(double(twips) / TwipsPerPixelY())); }
int TwipsFromPixelsX(int pixels) { return pixels * TwipsPerPixelX(); }
int TwipsFromPixelsY(int pixels) { return pixels * TwipsPerPixelY(); }

QColor QColorFromValue(long value) {
  // Bits above the low 24 are dropped, so -1 gives white.
  auto v = static_cast<unsigned long>(value) & 0xFFFFFFul;
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

long ValueFromQColor(const QColor& colour) {
  return long(colour.red()) | (long(colour.green()) << 8) | (long(colour.blue()) << 16);
}

}  // namespace platform::ui
