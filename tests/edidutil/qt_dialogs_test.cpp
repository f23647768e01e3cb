// Each kind of real box and dialog, shown and closed.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "edidutil/qt_dialogs.h"

namespace nerova {

// Each private slot is one Qt test function. A dialog call blocks in its own modal event loop, so
// WhenShown queues a zero-delay timer first; the timer fires inside that loop, inspects the box
// and closes it, which lets the call return.
class QtDialogsTest : public QObject {
  Q_OBJECT

 private:
  // The real dialog implementation under test, shared by every slot.
  QtDialogs dialogs;
  // Never shown; tests expect boxes that take a parent to be parented to exactly this widget.
  QWidget parent;

  // Runs `check` on the modal box once it is shown; the check closes it.
  template <typename Box>
  void WhenShown(std::function<void(Box*)> check) {
    // A zero timeout still waits for the event loop, which only spins once the blocking dialog
    // call starts, so WhenShown must be called before that call. check is captured by value
    // because WhenShown has returned by the time the timer fires.
    QTimer::singleShot(0, this, [check] {
      // QTRY_VERIFY retries until the box has become the active modal widget or the retry time
      // runs out.
      QTRY_VERIFY(qobject_cast<Box*>(QApplication::activeModalWidget()) != nullptr);
      check(qobject_cast<Box*>(QApplication::activeModalWidget()));
    });
  }

 private Q_SLOTS:
  void WarningHasItsTitleTextIconAndOkButton() {
    bool seen = false;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      QCOMPARE(box->parentWidget(), &parent);
      QCOMPARE(box->windowTitle(), QStringLiteral("TALVEN"));
      QCOMPARE(box->text(), QStringLiteral("Hex Format Error"));
      QCOMPARE(box->icon(), QMessageBox::Warning);
      QCOMPARE(box->standardButtons(), QMessageBox::Ok);
      // Closing the box is what lets Warning return so the test can go on.
      box->button(QMessageBox::Ok)->click();
    });
    dialogs.Warning(&parent, QStringLiteral("TALVEN"), QStringLiteral("Hex Format Error"));
    // seen proves the timer's checks ran while Warning was blocking, not merely that Warning
    // returned.
    QVERIFY(seen);
  }

  void QuestionAnswersYesOrNo() {
    // Each pass queues a fresh timer, so one box is answered Yes and a second one No.
    for (QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
      WhenShown<QMessageBox>([answer](QMessageBox* box) {
        // Question takes no parent, so its box is expected to have none, and the empty title
        // passed below must stay empty.
        QVERIFY(box->parentWidget() == nullptr);
        QCOMPARE(box->windowTitle(), QString());
        QCOMPARE(box->text(), QStringLiteral("The EDID Checksum is not correct."));
        QCOMPARE(box->informativeText(), QStringLiteral("Write anyway?"));
        QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
        box->button(answer)->click();
      });
      const bool yes = dialogs.Question(QString(), QStringLiteral("The EDID Checksum is not correct."),
                                        QStringLiteral("Write anyway?"), false);
      // Question returns true only when Yes was clicked.
      QCOMPARE(yes, answer == QMessageBox::Yes);
    }
  }

  // Return presses the box's default button, so the result must equal defaultYes for both values.
  void EnterGivesTheQuestionsDefault() {
    for (bool defaultYes : {false, true}) {
      WhenShown<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
      const bool yes = dialogs.Question(QString(), QStringLiteral("The EDID Checksum is not correct."),
                                        QStringLiteral("Write anyway?"), defaultYes);
      QCOMPARE(yes, defaultYes);
    }
  }

  void AboutShowsRichText() {
    bool seen = false;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      seen = true;
      QCOMPARE(box->windowTitle(), QStringLiteral("About Nerova"));
      // AutoText lets Qt detect the leading <h2> as rich text.
      QCOMPARE(box->textFormat(), Qt::AutoText);
      QVERIFY(box->text().startsWith(QStringLiteral("<h2>")));
      // Whichever button the box lists first is clicked to close it.
      box->buttons().first()->click();
    });
    dialogs.About(&parent, QStringLiteral("About Nerova"),
                  QStringLiteral("<h2>Nerova EDID Utility Version 1.00</h2><p>x</p>"));
    QVERIFY(seen);
  }

  void FileDialogsHaveNoCaptionNoFilterAndCancelEmpty() {
    int seen = 0;
    for (bool save : {false, true}) {
      WhenShown<QFileDialog>([&, save](QFileDialog* dialog) {
        ++seen;
        QCOMPARE(dialog->parentWidget(), &parent);
        QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Both dialogs are expected to start in the process's current directory.
        QCOMPARE(dialog->directory().absolutePath(), QDir::currentPath());
        QCOMPARE(dialog->nameFilters(), QStringList({QStringLiteral("All Files (*)")}));
        // Rejecting the dialog is the cancel path, which must yield an empty name.
        dialog->reject();
      });
      const QString name = save ? dialogs.SaveFileName(&parent) : dialogs.OpenFileName(&parent);
      QVERIFY(name.isEmpty());
    }
    // Both the open and the save dialog must have appeared.
    QCOMPARE(seen, 2);
  }
};

}  // namespace nerova

// QTEST_MAIN supplies main and constructs the QApplication that the widgets and dialogs need.
QTEST_MAIN(nerova::QtDialogsTest)
#include "qt_dialogs_test.moc"
