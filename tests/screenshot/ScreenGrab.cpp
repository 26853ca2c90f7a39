// Saves a picture of the whole X display as PNG: orvane_screen_grab <file.png>. Fails when the
// picture cannot be taken or shows one colour only (nothing was drawn).
#include <cstdio>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: orvane_screen_grab <file.png>\n");
    return 2;
  }
  QGuiApplication app(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) {
    std::fprintf(stderr, "orvane_screen_grab: no screen\n");
    return 1;
  }
  QImage image = screen->grabWindow(0).toImage();
  if (image.isNull() || !image.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "orvane_screen_grab: could not save %s\n", argv[1]);
    return 1;
  }
  QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 4)
    for (int x = 0; x < image.width(); x += 4)
      if (image.pixel(x, y) != first) return 0;
  std::fprintf(stderr, "orvane_screen_grab: the screen shows nothing\n");
  return 3;
}
