// How the status area draws: opaque text that covers an earlier one as far as it
// reaches, and what was drawn kept across repaints.

#include <QFontMetrics>
#include <QImage>
#include <QtTest>

#include "fwupdate/window/status_area.h"

namespace nerova {
namespace {

// Pixels of `rect` that are not white.
int Inked(const QImage& image, const QRect& rect) {
  int inked = 0;
  const QRect inside = rect.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (image.pixel(x, y) != qRgb(255, 255, 255)) ++inked;
    }
  }
  return inked;
}

}  // namespace

class StatusAreaTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void textStandsInItsLine() {
    StatusArea area;
    area.resize(250, 150);
    const QFontMetrics metrics = area.fontMetrics();
    QCOMPARE(Inked(area.grab().toImage(), area.rect()), 0);

    area.ShowStatus(40, "Firmware update ok");
    const QImage image = area.grab().toImage();
    const QRect line(10, 40, metrics.horizontalAdvance("Firmware update ok"), metrics.height());
    QVERIFY(Inked(image, line) > 0);
    QCOMPARE(Inked(image, area.rect()), Inked(image, line));
  }

  // A shorter text blanks what its trailing blanks reach and leaves the rest of
  // the longer one standing; another line is untouched.
  void laterTextCoversAsFarAsItReaches() {
    StatusArea area;
    area.resize(400, 150);
    const QFontMetrics metrics = area.fontMetrics();
    const QString longText(30, QChar('X'));
    const QString shortText = "ab    ";
    area.ShowStatus(40, "Do NOT turn power OFF");
    const QImage otherLineBefore = area.grab().toImage().copy(0, 40, 400, metrics.height());

    area.ShowStatus(10, longText);
    area.ShowStatus(10, shortText);
    const QImage image = area.grab().toImage();

    const int shortReach = metrics.horizontalAdvance(shortText);
    const int longReach = metrics.horizontalAdvance(longText);
    const int blanksStart = metrics.horizontalAdvance("ab") + 1;
    QVERIFY(Inked(image, QRect(10, 10, blanksStart - 1, metrics.height())) > 0);
    QCOMPARE(Inked(image, QRect(10 + blanksStart, 10, shortReach - blanksStart,
                                metrics.height())),
             0);
    QVERIFY(Inked(image, QRect(10 + shortReach, 10, longReach - shortReach,
                               metrics.height())) > 0);
    QCOMPARE(image.copy(0, 40, 400, metrics.height()), otherLineBefore);

    // A text that reaches as far wipes the earlier ones out completely.
    QString blanks;
    while (metrics.horizontalAdvance(blanks) < longReach) blanks += ' ';
    area.ShowStatus(10, blanks);
    QCOMPARE(Inked(area.grab().toImage(), QRect(0, 10, 400, metrics.height())), 0);
  }

  void repaintKeepsWhatWasDrawn() {
    StatusArea area;
    area.resize(250, 150);
    area.ShowStatus(10, "Firmware  not updated            ");
    area.ShowStatus(40, "You must power cycle your unit                       ");
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    const QImage before = area.grab().toImage();

    area.hide();
    area.show();
    area.repaint();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.grab().toImage(), before);
    QVERIFY(Inked(before, area.rect()) > 0);
  }
};

}  // namespace nerova

QTEST_MAIN(nerova::StatusAreaTest)
#include "status_area_test.moc"
