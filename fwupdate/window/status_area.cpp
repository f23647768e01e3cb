/*
 * Keeps every shown status text and repaints the stored list in order over a white background,
 * asking Qt to update only the new text's rectangle.
 */
#include "fwupdate/window/status_area.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

namespace nerova {

StatusArea::StatusArea(QWidget* parent) : QWidget(parent) {
  setObjectName("statusArea");
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void StatusArea::ShowStatus(int y, const QString& text) {
  const DrawnText next{y, text};
  const int reach = Background(next).width();
  // Earlier texts at the same y that are no wider than the new one are fully covered and dropped;
  // wider ones stay so their tail still shows past the new text.
  std::erase_if(drawn_, [&](const DrawnText& earlier) {
    return earlier.y == y && Background(earlier).width() <= reach;
  });
  drawn_.push_back(next);
  update(Background(next));
}

QRect StatusArea::Background(const DrawnText& drawn) const {
  const QFontMetrics metrics = fontMetrics();
  return {StatusX, drawn.y, metrics.horizontalAdvance(drawn.text), metrics.height()};
}

void StatusArea::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // With WA_OpaquePaintEvent Qt does not clear the widget first, so the whole exposed rectangle is
  // filled here.
  painter.fillRect(event->rect(), Qt::white);
  painter.setPen(Qt::black);
  const int ascent = fontMetrics().ascent();
  for (const DrawnText& drawn : drawn_) {
    // Painting in list order lets each later text's white background cover the earlier ones.
    painter.fillRect(Background(drawn), Qt::white);
    painter.drawText(StatusX, drawn.y + ascent, drawn.text);
  }
}

}  // namespace nerova
