/*
 * Paints the icon into a transparent ARGB image on a 48-unit grid scaled to the requested size.
 * UpdaterIcon gathers one pixmap for each entry of UpdaterIconSizes.
 */
#include "fwupdate/window/updater_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace nerova {

QImage UpdaterIconImage(const QColor& accent, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // For example, at size 16 the scale is 1/3, so the 46-unit tile becomes about 15.3 pixels.
  painter.scale(size / 48.0, size / 48.0);

  // Everything below is drawn on a 48 x 48 grid.
  painter.setPen(Qt::NoPen);
  painter.setBrush(accent);
  painter.drawRoundedRect(QRectF(1, 1, 46, 46), 9, 9);

  const QColor chip(40, 40, 48);
  painter.setBrush(chip);
  painter.drawRect(QRectF(12, 28, 24, 12));
  for (int pin = 0; pin < 4; ++pin) {
    // Four pins 6 units apart, at x 14, 20, 26 and 32, hang below the chip.
    painter.drawRect(QRectF(14 + pin * 6, 40, 2.5, 4));
  }

  painter.setBrush(Qt::white);
  // The arrow's tip at (24, 25) stops 3 units above the chip's top at 28.
  const QPolygonF arrow{{20, 6}, {28, 6}, {28, 15}, {34, 15}, {24, 25}, {14, 15}, {20, 15}};
  painter.drawPolygon(arrow);
  return image;
}

QIcon UpdaterIcon(const QColor& accent) {
  QIcon icon;
  for (int size : UpdaterIconSizes) {
    icon.addPixmap(QPixmap::fromImage(UpdaterIconImage(accent, size)));
  }
  return icon;
}

}  // namespace nerova
