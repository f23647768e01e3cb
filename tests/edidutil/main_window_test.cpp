// The window itself: its form, start state, slots, progress bar, About and texts.
#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTest>
#include <QTranslator>

#include "devlink/link_profile.h"
#include "edid/edid_address.h"
#include "edidutil/form_font.h"
#include "window_fixture.h"

namespace nerova {
namespace {

// Marks every text of the context "MainWindow" it is asked for.
class MarkingTranslator final : public QTranslator {
 public:
  // Returning an empty string means no translation, so texts of other contexts keep their source
  // form. MainWindow texts gain a leading "~".
  QString translate(const char* context, const char* source, const char*, int) const override {
    if (qstrcmp(context, "MainWindow") != 0) return {};
    return QStringLiteral("~") + QString::fromUtf8(source);
  }
  // Reports itself as non-empty so the application consults it.
  bool isEmpty() const override { return false; }
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<WindowFixture> f;

 private Q_SLOTS:
  void initTestCase() { UseFormFont(); }
  void init() { f = std::make_unique<WindowFixture>(); }
  void cleanup() { f.reset(); }

  void FormFollowsItsTable() {
    QCOMPARE(f->window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(f->window->metaObject()->superClass(), &QMainWindow::staticMetaObject);
    QCOMPARE(f->window->size(), QSize(400, 500));
    QCOMPARE(f->window->maximumSize(), QSize(400, 500));
    QCOMPARE(f->window->windowTitle(), QStringLiteral("Nerova EDID Utility"));

    struct Widget {
      const char* name;
      const char* className;
      QRect geometry;
      const char* text;
    };
    // In the order of creation.
    const Widget widgets[] = {
        {"ButReadEDID", "QPushButton", {20, 370, 101, 23}, "Read EDID"},
        {"ButWriteEDID", "QPushButton", {290, 370, 101, 23}, "Write EDID"},
        {"EdidAddress", "QComboBox", {20, 20, 151, 22}, nullptr},
        {"EDIDtext", "QTextEdit", {20, 60, 371, 271}, nullptr},
        {"ButLoadEDID", "QPushButton", {20, 420, 101, 23}, "Load from File"},
        {"ButSaveEDID", "QPushButton", {150, 420, 111, 23}, "Save to File"},
        {"ButClose", "QPushButton", {290, 420, 101, 23}, "Close"},
        {"ButCalculateCheckSum", "QPushButton", {150, 370, 111, 23}, "Calculate Checksum"},
    };
    QWidget* central = f->window->centralWidget();
    QCOMPARE(central->objectName(), QStringLiteral("centralwidget"));
    // Direct children are listed in creation order, which is the order of the widgets table.
    QList<QWidget*> children = central->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(children.size(), int(std::size(widgets)));
    for (int i = 0; i < children.size(); ++i) {
      const Widget& expected = widgets[i];
      QCOMPARE(children[i]->objectName(), QString::fromLatin1(expected.name));
      QCOMPARE(children[i]->metaObject()->className(), expected.className);
      QCOMPARE(children[i]->geometry(), expected.geometry);
      // Only push buttons have their text compared; the combo box and editor carry nullptr.
      if (auto* button = qobject_cast<QPushButton*>(children[i])) {
        QCOMPARE(button->text(), QString::fromLatin1(expected.text));
      }
    }
    QVERIFY(!f->Child<QComboBox>("EdidAddress")->isEditable());
    QCOMPARE(f->Editor()->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(f->Editor()->font().pointSizeF(), QApplication::font().pointSizeF());

    QMenuBar* menubar = f->window->menuBar();
    QCOMPARE(menubar->objectName(), QStringLiteral("menubar"));
    auto* menuFile = f->Child<QMenu>("menuFile");
    auto* menuHelp = f->Child<QMenu>("menuHelp");
    QCOMPARE(menubar->actions(), QList<QAction*>({menuFile->menuAction(), menuHelp->menuAction()}));
    QCOMPARE(menuFile->title(), QStringLiteral("File"));
    QCOMPARE(menuHelp->title(), QStringLiteral("Help"));
    QCOMPARE(menuFile->actions(), QList<QAction*>({f->Child<QAction>("actionExit")}));
    QCOMPARE(menuHelp->actions(), QList<QAction*>({f->Child<QAction>("actionAbout")}));
    QCOMPARE(f->Child<QAction>("actionExit")->text(), QStringLiteral("Exit"));
    QCOMPARE(f->Child<QAction>("actionAbout")->text(), QStringLiteral("About"));
    QCOMPARE(f->window->statusBar()->objectName(), QStringLiteral("statusbar"));
  }

  void SlotsAreDeclaredInTheTableOrder() {
    const QMetaObject* meta = f->window->metaObject();
    QCOMPARE(meta->className(), "nerova::MainWindow");
    QStringList slots;
    // Starts at methodOffset, so only methods MainWindow itself declares are checked. Each must be
    // a slot, the first public and the rest private.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
      const QMetaMethod method = meta->method(i);
      QCOMPARE(method.methodType(), QMetaMethod::Slot);
      QCOMPARE(method.access(), i == meta->methodOffset() ? QMetaMethod::Public : QMetaMethod::Private);
      slots.append(QString::fromLatin1(method.methodSignature()));
    }
    QCOMPARE(slots, QStringList({"on_ProgressChange(int,int)", "SaveEDIDtoFile()",
                                 "LoadEDIDfromFile()", "FileExit()", "FileAbout()", "ReadEDID()",
                                 "WriteEDID()", "SelectEdid(int)", "CalculateChkSum()"}));
  }

  void StartsWithCurrentEdidAndNothingOpen() {
    auto* address = f->Child<QComboBox>("EdidAddress");
    QStringList entries;
    for (int i = 0; i < address->count(); ++i) entries.append(address->itemText(i));
    QCOMPARE(entries, QStringList({"Current EDID", "Sink EDID", "Custom EDID 6", "Custom EDID 7",
                                   "Custom/Sink EDID 8"}));
    QCOMPARE(address->currentIndex(), 0);
    // Index 0 selects 0xB0, and at start the Write button there does nothing at all.
    QCOMPARE(EdidDeviceAddress, std::uint8_t(0xB0));
    QCOMPARE(SerialTagNumber, std::uint16_t(2011));
    QVERIFY(f->Text().isEmpty());
    QVERIFY(f->ProgressBars().isEmpty());
    QCOMPARE(f->bus.Calls(UsbEntryPoint::DeviceCount), 0u);
    f->Press("ButWriteEDID");
    QVERIFY(f->dialogs.boxes.isEmpty());
    QCOMPARE(f->bus.Calls(UsbEntryPoint::DeviceCount), 0u);
  }

  void SelectEdidSetsOnlyTheAddress() {
    SimulatedAccessory& accessory = f->bus.AddAccessory();
    f->SetText(QStringLiteral("AB"));
    const std::uint8_t addresses[] = {0xB0, 0xA0, 0xB2, 0xB4, 0xB6};
    // Visits the indexes out of order, so the address comes from the index and not from the
    // previous selection.
    for (int index : {1, 3, 4, 2, 0}) {
      f->Select(index);
      QCOMPARE(EdidDeviceAddress, addresses[index]);
    }
    f->Select(3);
    // Out-of-range indexes 5 and -1 leave the address at 0xB4 and change nothing else.
    QMetaObject::invokeMethod(f->window.get(), "SelectEdid", Q_ARG(int, 5));
    QMetaObject::invokeMethod(f->window.get(), "SelectEdid", Q_ARG(int, -1));
    QCOMPARE(EdidDeviceAddress, std::uint8_t(0xB4));
    QCOMPARE(f->Text(), QStringLiteral("AB"));
    QVERIFY(accessory.Transcript().empty());
    QVERIFY(f->dialogs.boxes.isEmpty());
  }

  void ProgressChangeShowsOrHidesTheOneBar() {
    f->bus.AddAccessory();
    // The bar exists only after a transfer, so one read is made first.
    f->Press("ButReadEDID");  // makes the bar ready
    QProgressBar* bar = f->ProgressBars().value(0);
    QVERIFY(bar != nullptr);
    QVERIFY(!bar->isTextVisible());
    struct Case {
      int a, b;
      bool shown;
    };
    // In these cases the bar shows only when both value and maximum are positive. (5, 0) and (-1,
    // 10) stay hidden.
    const Case cases[] = {{16, 255, true}, {0, 255, false}, {3, 32, true}, {0, 0, false},
                          {5, 0, false},   {7, 10, true},   {-1, 10, false}};
    for (const Case& c : cases) {
      f->window->on_ProgressChange(c.a, c.b);
      QCOMPARE(bar->isVisible(), c.shown);
      if (c.shown) {
        QCOMPARE(bar->minimum(), 0);
        QCOMPARE(bar->maximum(), c.b);
        QCOMPARE(bar->value(), c.a);
      }
    }

    // Shows the bar before the transfers below, which must hide it again and must not add a second
    // bar.
    f->window->on_ProgressChange(9, 10);
    f->Select(2);
    for (int i = 0; i < 3; ++i) {
      f->Press("ButReadEDID");
      f->Press("ButWriteEDID");
    }
    QCOMPARE(f->ProgressBars(), QList<QProgressBar*>({bar}));
    QVERIFY(!bar->isVisible());
  }

  void AboutShowsTheVersion() {
    f->Child<QAction>("actionAbout")->trigger();
    QCOMPARE(f->dialogs.boxes.size(), 1);
    const ScriptedDialogs::Box& box = f->dialogs.boxes[0];
    QVERIFY(box.kind == ScriptedDialogs::Kind::About);
    QCOMPARE(box.parent, f->Window());
    QCOMPARE(box.title, QStringLiteral("About Nerova"));
    QVERIFY(box.text.startsWith(QStringLiteral("<h2>Nerova EDID Utility Version 1.00</h2><p>")));
    QVERIFY(box.text.endsWith(QStringLiteral("</p>")));
  }

  void TextsAreTranslatedInTheMainWindowContext() {
    // Installed before the fixture is rebuilt, so the window's texts are translated while it is
    // built. It is removed before the local object goes out of scope.
    MarkingTranslator translator;
    QCoreApplication::installTranslator(&translator);
    f = std::make_unique<WindowFixture>();
    QCOMPARE(f->window->windowTitle(), QStringLiteral("~Nerova EDID Utility"));
    QCOMPARE(f->Child("ButReadEDID")->text(), QStringLiteral("~Read EDID"));
    QCOMPARE(f->Child<QComboBox>("EdidAddress")->itemText(0), QStringLiteral("Current EDID"));
    f->Press("ButReadEDID");
    f->SetText(QStringLiteral("00 01"));
    f->Press("ButCalculateCheckSum");
    QCoreApplication::removeTranslator(&translator);
    // Only the first box is marked; the checksum question and the combo entries are not MainWindow
    // texts for this translator.
    QCOMPARE(f->dialogs.Texts(), QStringList({"~Hardware not found",
                                              "The EDID Checksum is not correct."}));
    QCOMPARE(f->dialogs.boxes[1].informativeText,
             QStringLiteral("Do you want to calculate a new checksum?"));
  }

  void EveryTextShowsWhole() {
    for (QPushButton* button : f->window->findChildren<QPushButton*>()) {
      const QSize needed = button->sizeHint();
      // Uses the form font set in initTestCase, so each button's size hint must fit its fixed
      // geometry.
      QVERIFY2(needed.width() <= button->width() && needed.height() <= button->height(),
               qPrintable(button->text()));
    }
    auto* address = f->Child<QComboBox>("EdidAddress");
    QVERIFY(address->sizeHint().width() <= address->width());
    QVERIFY(address->sizeHint().height() <= address->height());

    // A read EDID: sixteen lines of 47 characters, bold 8 point.
    f->bus.AddAccessory();
    f->Press("ButReadEDID");
    QTextEdit* editor = f->Editor();
    QVERIFY(!editor->horizontalScrollBar()->isVisible());
    QVERIFY(!editor->verticalScrollBar()->isVisible());
    // Sixteen text lines plus the empty line after the last line feed.
    QCOMPARE(editor->document()->lineCount(), 17);  // and the empty line after the last feed
  }
};

}  // namespace nerova

// Creates the QApplication the window needs and runs each private slot as a test.
QTEST_MAIN(nerova::MainWindowTest)
#include "main_window_test.moc"
