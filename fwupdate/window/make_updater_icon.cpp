// Writes the updater's icon as PNG files at build time:
//   make_updater_icon <accent colour> <directory> <name> <size>...
// gives <directory>/<size>x<size>/apps/<name>.png for every size, the layout of an
// icon theme.

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

#include "fwupdate/window/updater_icon.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: make_updater_icon <accent colour> <directory> <name> <size>...\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  const QColor accent = QColor::fromString(QString::fromLocal8Bit(argv[1]));
  if (!accent.isValid()) {
    std::fprintf(stderr, "make_updater_icon: %s is no colour\n", argv[1]);
    return 2;
  }
  const QString directory = QString::fromLocal8Bit(argv[2]);
  const QString name = QString::fromLocal8Bit(argv[3]);
  for (int arg = 4; arg < argc; ++arg) {
    const int size = QByteArray(argv[arg]).toInt();
    if (size <= 0) {
      std::fprintf(stderr, "make_updater_icon: %s is no size\n", argv[arg]);
      return 2;
    }
    const QString sizeDirectory = QString("%1/%2x%2/apps").arg(directory).arg(size);
    const QString file = QString("%1/%2.png").arg(sizeDirectory, name);
    if (!QDir().mkpath(sizeDirectory) ||
        !nerova::UpdaterIconImage(accent, size).save(file, "PNG")) {
      std::fprintf(stderr, "make_updater_icon: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
