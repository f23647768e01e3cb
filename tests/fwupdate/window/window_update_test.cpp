// Update Firmware in the window: the worker against the simulated accessory, its
// boxes, its status lines as they appear on screen.

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <utility>
#include <vector>

#include "fwupdate/window/about_box.h"
#include "fwupdate/window/qt_updater_dialogs.h"
#include "fwupdate/window/status_area.h"
#include "tests/fwupdate/window/updater_rig.h"

namespace nerova {
namespace {

using Draws = std::vector<std::pair<int, QString>>;

// Expected status lines as (y, text) pairs for ShowStatus; the trailing spaces are part of each
// text, and Showing replays the strings exactly.
const std::pair<int, QString> UpdatingLine{10, "Updating Firmware                "};
const std::pair<int, QString> KeepPowerLine{40, "Do NOT turn power OFF            "};
const std::pair<int, QString> UpdatedLine{10, "Firmware update ok           "};
const std::pair<int, QString> NotUpdatedLine{10, "Firmware  not updated            "};
// The last line at y 40 depends on the edition: this one for the current edition, the next one for
// classic.
const std::pair<int, QString> CurrentPowerCycleLine{
    40, "You must power cycle your unit                       "};
const std::pair<int, QString> ClassicPowerCycleLine{
    40, "Power cycle your unit                       "};

// Finds the StatusArea by its object name statusArea and dereferences it without a check, so the
// window must have such a child.
StatusArea& AreaOf(UpdaterWindow& window) { return *window.findChild<StatusArea*>("statusArea"); }

// What a status area of `size` shows after exactly these draws.
QImage Showing(QSize size, const Draws& draws) {
  // A fresh StatusArea of the same size, given only these draws in this order, is the reference
  // image; any extra, missing or different draw on the real area makes the images differ.
  StatusArea reference;
  reference.resize(size);
  for (const auto& [y, text] : draws) reference.ShowStatus(y, text);
  return reference.grab().toImage();
}

bool AllWhite(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      // qRgb gives opaque white, so a pixel of any other color, or one with alpha below 255,
      // counts as drawn.
      if (image.pixel(x, y) != qRgb(255, 255, 255)) return false;
    }
  }
  return true;
}

// The worker's box shown as a real QMessageBox, if one is up.
QMessageBox* WorkerBox() {
  // Returns the first visible top-level QMessageBox; if more than one is up, the one returned
  // depends on the order of topLevelWidgets.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box != nullptr && box->isVisible()) return box;
  }
  return nullptr;
}

}  // namespace

class WindowUpdateTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Each row gives the edition, a text the debug log must contain, and the application version the
  // accessory must store after the update.
  void wholeUpdate_data() {
    QTest::addColumn<QString>("edition");
    QTest::addColumn<QString>("enterBootloaderDebug");
    QTest::addColumn<int>("imageVersion");
    QTest::newRow("fwupdate") << "current" << "Updating\n" << 0x0201;
    QTest::newRow("fwupdate-classic") << "classic" << "Bootload is enabled\n" << 0x0109;
  }

  // From the application firmware to a new, sealed one; the final lines on screen,
  // also after the window was resized.
  void wholeUpdate() {
    QFETCH(QString, edition);
    QFETCH(QString, enterBootloaderDebug);
    QFETCH(int, imageVersion);

    UpdaterRig rig(EditionNamed(edition));
    SimulatedAccessory& accessory = rig.bus.AddAccessory();
    rig.window.show();
    StatusArea& area = AreaOf(rig.window);
    // The area is blank before any update, so every pixel compared later was drawn by the update.
    QVERIFY(AllWhite(area.grab().toImage()));

    rig.StartUpdate();
    // WaitForUpdate returns the worker's exit code; 0 with no box shown is the clean path.
    QCOMPARE(rig.WaitForUpdate(), 0);

    QVERIFY(rig.dialogs.shown.empty());
    QVERIFY(HasValidSignature(accessory.State()));
    QCOMPARE(int{StoredApplicationVersion(accessory.State())}, imageVersion);
    QVERIFY(QString::fromStdString(rig.debug.str()).contains(enterBootloaderDebug));

    const Draws shown = {UpdatingLine, KeepPowerLine, UpdatedLine,
                         edition == "classic" ? ClassicPowerCycleLine : CurrentPowerCycleLine};
    const QImage screen = area.grab().toImage();
    // Guards the equality below, since two blank images would also be equal.
    QVERIFY(!AllWhite(screen));
    QCOMPARE(screen, Showing(area.size(), shown));
    // The same draws with the not-updated line must render differently, which proves the
    // comparison can tell the status texts apart.
    QVERIFY(screen != Showing(area.size(), {UpdatingLine, KeepPowerLine, NotUpdatedLine,
                                            shown.back()}));

    // After a resize the area must show the same lines at its new size, which Showing rebuilds at
    // that size.
    rig.window.resize(320, 260);
    QCOMPARE(area.grab().toImage(), Showing(area.size(), shown));
    // Update Firmware is enabled again once the worker has ended.
    QVERIFY(rig.Action("actionUpdateFirmware")->isEnabled());
  }

  // exitCode is the worker's result: 0 in the rows where an accessory is attached, although the
  // update fails there, and 1 when nothing is attached at all.
  void failures_data() {
    QTest::addColumn<bool>("accessoryAttached");
    QTest::addColumn<bool>("writeRefused");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("lastBox");

    // The accessory restarts too slowly for the second detection.
    QTest::newRow("bootloader not back") << true << false << 0
                                         << "Error finding the selected device!";
    // Here the accessory restarts in time, and an injected status fault makes the page write fail.
    QTest::newRow("page write refused") << true << true << 0 << "Error Writing Page";
    QTest::newRow("nothing attached") << false << false << 1
                                      << "Error finding the selected device!";
  }

  void failures() {
    QFETCH(bool, accessoryAttached);
    QFETCH(bool, writeRefused);
    QFETCH(int, exitCode);
    QFETCH(QString, lastBox);

    UpdaterRig rig(CurrentEdition);
    if (accessoryAttached) {
      AccessoryOptions options;
      // 5000 ms is the delay that makes the first row miss the second detection; the write-refused
      // row uses 500 so detection succeeds and the fault is reached.
      options.restartDelayMs = writeRefused ? 500 : 5000;
      SimulatedAccessory& accessory = rig.bus.AddAccessory(MakeAccessoryState(), options);
      if (writeRefused) accessory.faults.statusFault = StatusFault{0x03, 0x02};
    }
    rig.window.show();

    rig.StartUpdate();
    QCOMPARE(rig.WaitForUpdate(), exitCode);

    // Only the last box is checked; it must carry the error text, the caption " " and no question.
    QVERIFY(!rig.dialogs.shown.empty());
    QCOMPARE(rig.dialogs.shown.back().text, lastBox);
    QCOMPARE(rig.dialogs.shown.back().caption, QString(" "));
    QVERIFY(!rig.dialogs.shown.back().question);

    StatusArea& area = AreaOf(rig.window);
    // With nothing attached no line is drawn, so the area must match one given no draws; in the
    // other rows the update began and ends with the not-updated lines.
    const Draws shown = exitCode == 1 ? Draws{}
                                      : Draws{UpdatingLine, KeepPowerLine, NotUpdatedLine,
                                              CurrentPowerCycleLine};
    QCOMPARE(area.grab().toImage(), Showing(area.size(), shown));
  }

  // While the worker waits for an answer, the window goes on: its menu opens the
  // About box, and Update Firmware cannot start a second worker.
  void workerQuestionLeavesWindowFree() {
    UpdaterRig rig(CurrentEdition);
    // This accessory state makes the worker ask whether to continue with an old download, so the
    // worker stops and waits for an answer.
    rig.bus.AddAccessory(MakeAccessoryState(AccessoryMode::Application, 0x84, 0x0300));
    // holdBoxes keeps the worker's box unanswered until AnswerHeld, so the window can be tested
    // while the worker waits.
    rig.dialogs.holdBoxes = true;
    rig.window.show();
    // The window must be active for the Alt key click below to reach it.
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));

    rig.StartUpdate();
    QTRY_VERIFY(rig.dialogs.Holding());
    QCOMPARE(rig.dialogs.shown.size(), size_t{1});
    QVERIFY(rig.dialogs.shown[0].question);
    QCOMPARE(rig.dialogs.shown[0].text, QString("Download file is old, continue?"));
    QCOMPARE(rig.dialogs.shown[0].caption, QString("Error"));

    QAction* update = rig.Action("actionUpdateFirmware");
    QVERIFY(!update->isEnabled());
    // Triggering the disabled action must not start a worker: the number of DeviceCount calls is
    // the same 50 ms later.
    const std::uint32_t counts = rig.bus.Calls(UsbEntryPoint::DeviceCount);
    update->trigger();
    QTest::qWait(50);
    QCOMPARE(rig.bus.Calls(UsbEntryPoint::DeviceCount), counts);

    int aboutResult = -1;
    // Queued before the key click because About runs a modal loop inside it; the timer fires in
    // that loop, accepts the box and so lets the key click return, and 1 is the accepted result.
    QTimer::singleShot(0, [&] {
      if (auto* about = qobject_cast<AboutBox*>(QApplication::activeModalWidget())) {
        QObject::connect(about, &QDialog::finished, [&](int result) { aboutResult = result; });
        about->accept();
      }
    });
    QTest::keyClick(&rig.window, Qt::Key_Slash, Qt::AltModifier);
    QCoreApplication::processEvents();
    QCOMPARE(aboutResult, 1);

    // Answering yes lets the held worker go on and finish the update.
    rig.dialogs.AnswerHeld(true);
    QCOMPARE(rig.WaitForUpdate(), 0);
    QVERIFY(!rig.finished.wait(50));  // no second worker ends later
    QVERIFY(update->isEnabled());
    StatusArea& area = AreaOf(rig.window);
    QCOMPARE(area.grab().toImage(),
             Showing(area.size(),
                     {UpdatingLine, KeepPowerLine, UpdatedLine, CurrentPowerCycleLine}));

    // Once it ended, Update Firmware runs again, on the accessory back from its reset.
    rig.clock.Advance(1000);
    rig.StartUpdate();
    QCOMPARE(rig.WaitForUpdate(), 0);
    // The second run shows no new box, so the recorded list still holds only the first question.
    QCOMPARE(rig.dialogs.shown.size(), size_t{1});
  }

  // The worker's warning as a real message box: no owner, no modality, caption " ",
  // warning icon and OK; the main window stays usable until it is closed.
  void realWarningBox() {
    // A real QtUpdaterDialogs is passed to the rig, so the worker's boxes appear as QMessageBox
    // windows.
    QtUpdaterDialogs dialogs;
    UpdaterRig rig(CurrentEdition, &dialogs);
    // Only a foreign device is on the bus, so the worker finds no accessory and warns.
    rig.bus.AddForeignDevice("XYZ");
    rig.window.show();

    rig.StartUpdate();
    QTRY_VERIFY(WorkerBox() != nullptr);
    QMessageBox* box = WorkerBox();
    QVERIFY(box->parentWidget() == nullptr);
    QCOMPARE(box->windowModality(), Qt::NonModal);
    // Neither the widgets nor the window system report a modal window, so nothing blocks the main
    // window.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(!QGuiApplication::modalWindow());
    QCOMPARE(box->windowTitle(), QString(" "));
    QCOMPARE(box->text(), QString("Error"));
    QCOMPARE(box->icon(), QMessageBox::Warning);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
    // The worker keeps running while its box is open.
    QVERIFY(rig.window.UpdateRunning());

    // The box may have taken activation, and the main window must be active again for the shortcut
    // to reach it.
    rig.window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));
    int aboutResult = -1;
    QTimer::singleShot(0, [&] {
      if (auto* about = qobject_cast<AboutBox*>(QApplication::activeModalWidget())) {
        QObject::connect(about, &QDialog::finished, [&](int result) { aboutResult = result; });
        about->reject();
      }
    });
    QTest::keyClick(&rig.window, Qt::Key_Question, Qt::AltModifier);
    QCoreApplication::processEvents();
    // Closing About leaves the worker running; only OK on the box lets it end, here with exit code
    // 1.
    QCOMPARE(aboutResult, 2);
    QVERIFY(rig.window.UpdateRunning());

    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    QCOMPARE(rig.WaitForUpdate(), 1);
    // QTRY_VERIFY gives the box time to go away after OK.
    QTRY_VERIFY(WorkerBox() == nullptr);
  }

  // The worker's warning comes while the About box is open: it is shown in front,
  // active, and its OK reaches the worker before About is closed.
  void workerBoxIsAnswerableWhileAboutIsOpen() {
    QtUpdaterDialogs dialogs;
    UpdaterRig rig(CurrentEdition, &dialogs);
    rig.bus.AddForeignDevice("XYZ");
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&rig.window));

    int exitCode = -2;
    bool boxActive = false;
    int aboutResult = -1;
    // Runs inside the modal loop of About, started by the trigger below, so everything up to
    // accepting About happens while About is open.
    QTimer::singleShot(0, [&] {
      auto* about = qobject_cast<AboutBox*>(QApplication::activeModalWidget());
      if (about == nullptr) return;
      QObject::connect(about, &QDialog::finished, [&](int result) { aboutResult = result; });
      rig.StartUpdate();
      // A failing QTRY_VERIFY returns from this lambda early, leaving boxActive false for the
      // check after the trigger.
      QTRY_VERIFY(WorkerBox() != nullptr);
      QMessageBox* box = WorkerBox();
      QTRY_VERIFY(box->isActiveWindow());
      boxActive = true;
      // Through the window system, which drops input to a window a modal box blocks.
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      QTest::mouseClick(box->windowHandle(), Qt::LeftButton, {},
                        ok->mapTo(box, ok->rect().center()));
      // The worker has finished before About is accepted, so OK reached it while About was still
      // open.
      exitCode = rig.WaitForUpdate();
      about->accept();
    });
    // trigger returns only after the lambda has accepted About.
    rig.Action("actionAbout")->trigger();
    QVERIFY(boxActive);
    QCOMPARE(exitCode, 1);
    QCOMPARE(aboutResult, 1);
    QTRY_VERIFY(WorkerBox() == nullptr);
  }

  void realQuestionBox_data() {
    QTest::addColumn<QString>("closing");
    QTest::addColumn<bool>("yes");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Esc") << "Esc" << false;
  }

  void realQuestionBox() {
    QFETCH(QString, closing);
    QFETCH(bool, yes);

    QtUpdaterDialogs dialogs;
    int answers = 0;
    // Starts as the opposite of the expected answer, so the check proves that the callback set it.
    bool answer = !yes;
    // AskQuestion returns before the box is answered: the box is found open right after the call,
    // and the callback runs when the box is closed.
    dialogs.AskQuestion("\nReplacing with an older firmare", "Ok?", [&](bool given) {
      ++answers;
      answer = given;
    });
    QMessageBox* box = WorkerBox();
    QVERIFY(box != nullptr);
    QCOMPARE(box->icon(), QMessageBox::NoIcon);
    QCOMPARE(box->windowTitle(), QString("Ok?"));
    QCOMPARE(box->text(), QString("\nReplacing with an older firmare"));
    QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    // The question box is not modal either.
    QVERIFY(QApplication::activeModalWidget() == nullptr);

    if (closing == "Yes") QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    if (closing == "No") QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    // Esc closes the box with the answer No.
    if (closing == "Esc") QTest::keyClick(box, Qt::Key_Escape);
    // The callback runs exactly once, whichever way the box is closed.
    QCOMPARE(answers, 1);
    QCOMPARE(answer, yes);
    QTRY_VERIFY(WorkerBox() == nullptr);
  }
};

}  // namespace nerova

QTEST_MAIN(nerova::WindowUpdateTest)
#include "window_update_test.moc"
