// The updater window's menu, accelerators, About box and ending.

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "fwupdate/window/about_box.h"
#include "tests/fwupdate/window/updater_rig.h"

namespace nerova {
namespace {

// What OpenAbout saw of the About box; result stays -1 when the box never finished.
struct AboutSeen {
  bool shown = false;
  bool modal = false;
  bool okIsDefault = false;
  bool laidOut = false;  // text top left past an empty place, OK bottom right
  QString caption;
  QString text;
  int result = -1;
};

// Runs `open` and, once the About box is up, `close` on it.
AboutSeen OpenAbout(const std::function<void()>& open,
                    const std::function<void(AboutBox&)>& close) {
  AboutSeen seen;
  // The zero-delay timer runs inside the modal box's own event loop once open() shows it, so it
  // can inspect and close the box while open() is still blocked.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
    // No modal widget means nothing opened, and `seen` keeps shown false.
    if (box == nullptr) return;
    auto* text = box->findChild<QLabel*>("programLine");
    auto* ok = box->findChild<QPushButton*>("okButton");
    seen.shown = true;
    seen.modal = box->isModal();
    seen.okIsDefault = ok->isDefault();
    seen.caption = box->windowTitle();
    seen.text = text->text();
    // With a box 300 wide the label must start past x 60 and the OK button past x 150, both wholly
    // inside the box.
    seen.laidOut = text->x() > box->width() / 5 && text->y() < ok->y() &&
                   ok->x() > box->width() / 2 && ok->geometry().right() < box->width() &&
                   ok->geometry().bottom() < box->height() &&
                   (text->alignment() & Qt::AlignLeft);
    // Connected before closing so the result of this close is caught.
    QObject::connect(box, &QDialog::finished, [&seen](int result) { seen.result = result; });
    close(*box);
  });
  open();
  // If open() showed no box, the queued check only runs here, before `seen` is returned.
  QCoreApplication::processEvents();  // the check runs even when nothing opened
  return seen;
}

}  // namespace

class WindowMenuTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void menuAndWindow() {
    UpdaterRig rig(CurrentEdition);
    QCOMPARE(rig.window.windowTitle(), QString("Nerova Update"));
    // The window opens at a fixed 250 by 200.
    QCOMPARE(rig.window.size(), QSize(250, 200));

    const QList<QAction*> menus = rig.window.menuBar()->actions();
    // Exactly two menus, Update then Help; the ampersands mark the Alt accelerators.
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->text(), QString("&Update"));
    QCOMPARE(menus[1]->text(), QString("&Help"));

    QStringList updateItems;
    for (QAction* item : menus[0]->menu()->actions()) updateItems << item->text();
    QCOMPARE(updateItems, QStringList({"U&pdate Firmware", "E&xit"}));
    QStringList helpItems;
    for (QAction* item : menus[1]->menu()->actions()) helpItems << item->text();
    QCOMPARE(helpItems, QStringList({"&About ..."}));
    QVERIFY(rig.Action("actionUpdateFirmware")->isEnabled());
  }

  // Both editions, three ways to open, four ways to close; OK and Enter expect 1, Esc and the
  // close box 2, and only the current edition shows a version in the program line.
  void aboutBox_data() {
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("opening");
    QTest::addColumn<QString>("closing");
    QTest::addColumn<QString>("programLine");
    QTest::addColumn<int>("result");

    const QString current = "Nerova Update, Version 2.1";
    const QString classic = "Nerova Update";
    QTest::newRow("current menu ok") << "current" << "menu" << "click OK" << current << 1;
    QTest::newRow("current alt-? enter") << "current" << "alt-?" << "Enter" << current << 1;
    QTest::newRow("current alt-/ esc") << "current" << "alt-/" << "Esc" << current << 2;
    QTest::newRow("current menu close box") << "current" << "menu" << "close box" << current << 2;
    QTest::newRow("classic menu ok") << "classic" << "menu" << "click OK" << classic << 1;
    QTest::newRow("classic alt-? esc") << "classic" << "alt-?" << "Esc" << classic << 2;
    QTest::newRow("classic alt-/ enter") << "classic" << "alt-/" << "Enter" << classic << 1;
    QTest::newRow("classic menu close box") << "classic" << "menu" << "close box" << classic << 2;
  }

  void aboutBox() {
    QFETCH(QString, edition);
    QFETCH(QString, opening);
    QFETCH(QString, closing);
    QFETCH(QString, programLine);
    QFETCH(int, result);

    UpdaterRig rig(EditionNamed(edition));
    rig.window.show();
    // The window must be active so the Alt key clicks reach it.
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));

    const auto open = [&] {
      if (opening == "menu") rig.Action("actionAbout")->trigger();
      // Alt with either ? or / opens the box, so both are checked.
      if (opening == "alt-?") QTest::keyClick(&rig.window, Qt::Key_Question, Qt::AltModifier);
      if (opening == "alt-/") QTest::keyClick(&rig.window, Qt::Key_Slash, Qt::AltModifier);
    };
    const auto close = [&](AboutBox& box) {
      if (closing == "click OK") {
        QTest::mouseClick(box.findChild<QPushButton*>("okButton"), Qt::LeftButton);
      }
      if (closing == "Enter") QTest::keyClick(&box, Qt::Key_Return);
      if (closing == "Esc") QTest::keyClick(&box, Qt::Key_Escape);
      if (closing == "close box") box.close();
    };
    const AboutSeen seen = OpenAbout(open, close);

    QVERIFY(seen.shown);
    QVERIFY(seen.modal);
    QVERIFY(seen.okIsDefault);
    QVERIFY(seen.laidOut);
    QCOMPARE(seen.caption, QString("About Nerova Update"));
    QCOMPARE(seen.text, programLine);
    QCOMPARE(seen.result, result);
    // No modal box is left open after each way of closing.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // Other keys with Alt open nothing.
  void otherAltKeysOpenNothing() {
    UpdaterRig rig(CurrentEdition);
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    // If Alt-comma did open a box, reject closes it so the test cannot hang.
    const AboutSeen seen = OpenAbout(
        [&] { QTest::keyClick(&rig.window, Qt::Key_Comma, Qt::AltModifier); },
        [](AboutBox& box) { box.reject(); });
    QVERIFY(!seen.shown);
  }

  // Ending while idle never asks; during an update the window ends only when the confirmation is
  // Yes.
  void ending_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("updateRunning");
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("ends");

    QTest::newRow("Exit, idle") << "Exit" << false << false << true;
    QTest::newRow("close box, idle") << "close box" << false << false << true;
    QTest::newRow("Exit during update, No") << "Exit" << true << false << false;
    QTest::newRow("close box during update, No") << "close box" << true << false << false;
    QTest::newRow("Exit during update, Yes") << "Exit" << true << true << true;
    QTest::newRow("close box during update, Yes") << "close box" << true << true << true;
  }

  void ending() {
    QFETCH(QString, how);
    QFETCH(bool, updateRunning);
    QFETCH(bool, confirm);
    QFETCH(bool, ends);

    UpdaterRig rig(CurrentEdition);
    QSignalSpy ended(&rig.window, &UpdaterWindow::Ended);
    rig.window.show();
    // With no accessory and boxes held, the worker stops in its first warning and stays running.
    if (updateRunning) {
      // No accessory: the worker waits in its first warning box.
      rig.dialogs.holdBoxes = true;
      rig.StartUpdate();
      QTRY_VERIFY(rig.dialogs.Holding());
    }
    // Set after the start so it only governs the end confirmation.
    rig.dialogs.confirmEnd = confirm;

    if (how == "Exit") rig.Action("actionExit")->trigger();
    if (how == "close box") rig.window.close();

    // The confirmation is asked only while an update runs.
    QCOMPARE(rig.dialogs.endQuestions, updateRunning ? 1 : 0);
    QCOMPARE(ended.count(), ends ? 1 : 0);
    QCOMPARE(rig.window.isVisible(), !ends);
    if (updateRunning) {
      // Ending or not, the worker is still running at this point.
      QVERIFY(rig.window.UpdateRunning());
      if (!ends) {
        // Answering the held warning lets the worker finish; without an accessory it ends with
        // exit code 1.
        rig.dialogs.AnswerHeld(false);
        QCOMPARE(rig.WaitForUpdate(), 1);
      }
    }
  }
};

}  // namespace nerova

// Runs every private slot of WindowMenuTest, with each _data slot feeding its test.
QTEST_MAIN(nerova::WindowMenuTest)
#include "window_menu_test.moc"
