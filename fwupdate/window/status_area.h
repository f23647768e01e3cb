#pragma once

#include <QString>
#include <QWidget>
#include <vector>

namespace nerova {

// The client area of the updater window, where the status lines stand. Each text
// is drawn at x = StatusX, its top at y, in the widget's font, black on an opaque
// white background: a later text at the same y covers an earlier one as far as it
// reaches. What was drawn is kept and drawn again on every repaint.
class StatusArea final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int StatusX = 10;

  explicit StatusArea(QWidget* parent = nullptr);

  void ShowStatus(int y, const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct DrawnText {
    int y;
    QString text;
  };

  QRect Background(const DrawnText& drawn) const;

  // In drawing order; a text that a later one covers completely is dropped.
  std::vector<DrawnText> drawn_;
};

}  // namespace nerova
