#include "fwupdate/window/about_box.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRect>

namespace nerova {
namespace {

// Dialog units of the box: a quarter of the average character width across,
// an eighth of the character height down.
class DialogUnits {
 public:
  explicit DialogUnits(const QFontMetrics& metrics)
      : baseX_(metrics.averageCharWidth()), baseY_(metrics.height()) {}

  int X(int units) const { return units * baseX_ / 4; }
  int Y(int units) const { return units * baseY_ / 8; }
  QRect Rect(int x, int y, int width, int height) const {
    return {X(x), Y(y), X(width), Y(height)};
  }

 private:
  int baseX_;
  int baseY_;
};

}  // namespace

AboutBox::AboutBox(const QString& programLine, QWidget* owner) : QDialog(owner) {
  setObjectName("aboutBox");
  setWindowTitle("About Nerova Update");
  // Modal to its window only: the worker's boxes stay answerable.
  setWindowModality(Qt::WindowModal);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);

  const DialogUnits units(fontMetrics());
  setFixedSize(units.X(170), units.Y(62));

  // The place of 21 x 20 units at 14, 14 stays empty.
  auto* text = new QLabel(programLine, this);
  text->setObjectName("programLine");
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setGeometry(units.Rect(42, 14, 114, 8));

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  ok->setGeometry(units.Rect(113, 41, 50, 14));
  ok->setFocus();
  connect(ok, &QPushButton::clicked, this, &AboutBox::accept);
}

void AboutBox::accept() { done(AboutOk); }

void AboutBox::reject() { done(AboutCancelled); }

}  // namespace nerova
