// The window's EDID commands against the simulated accessory, with scripted dialogs.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "accessory/default_edids.h"
#include "edid/edid_checksum.h"
#include "edid/edid_address.h"
#include "edid/edid_text.h"
#include "edidutil/form_font.h"
#include "window_fixture.h"

namespace nerova {
namespace {

using Kind = ScriptedDialogs::Kind;
using Requests = std::vector<std::vector<std::uint8_t>>;

// The rendering the editor is compared against, taken as Latin-1 from EdidText.
QString TextOf(const EdidBlock& block) { return QString::fromLatin1(EdidText(block)); }

// A block whose checksums are wrong in the second half only.
EdidBlock SecondHalfWrong() {
  EdidBlock block = MakeDefaultEdid(0xB2);
  // Byte 200 lies in bytes 128–255, so flipping its 0x40 bit breaks only the sum held in byte 255
  // and leaves byte 127 right.
  block[200] ^= 0x40;
  return block;
}

// The format of each character of the editor's text, line feeds left out.
struct Look {
  QChar character;
  // Document positions count one per block break, so this index includes the line feeds even
  // though no Look holds one.
  int position;  // in the plain text
  QTextCharFormat format;
};
// Walks every block and fragment and gives each character the char format of its fragment. Block
// separators are not fragment text, so line feeds never appear.
std::vector<Look> Looks(QTextEdit* editor) {
  std::vector<Look> looks;
  const QTextDocument* document = editor->document();
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
      const QString text = fragment.fragment().text();
      for (int i = 0; i < text.size(); ++i) {
        looks.push_back({text[i], fragment.fragment().position() + i, fragment.fragment().charFormat()});
      }
    }
  }
  return looks;
}

void CheckBoldEightPoint(QTextEdit* editor, const QColor& colour) {
  const std::vector<Look> looks = Looks(editor);
  // An empty editor would otherwise pass the loop below trivially.
  QVERIFY(!looks.empty());
  for (const Look& look : looks) {
    QCOMPARE(look.format.fontPointSize(), 8.0);
    QCOMPARE(look.format.fontWeight(), int(QFont::Bold));
    QCOMPARE(look.format.foreground().color(), colour);
  }
}

// Bytes 127 and 255 red and bold, other line ends black and normal, the rest black.
void CheckShownBlock(QTextEdit* editor) {
  for (const Look& look : Looks(editor)) {
    // Each byte takes three characters, two hex digits and a space or line feed. For example,
    // positions 381–383 map to byte 127.
    const int byte = look.position / 3;
    const bool lineEnd = byte % 16 == 15;
    const bool checksum = byte == 127 || byte == 255;
    // Spaces carry no format worth checking; only digits are compared.
    if (look.character == QLatin1Char(' ')) continue;
    QCOMPARE(look.format.foreground().color(), checksum ? QColor(Qt::red) : QColor(Qt::black));
    QCOMPARE(look.format.foreground().style(), Qt::SolidPattern);
    // Weight is checked only on each line's last byte: bold for the checksum bytes 127 and 255,
    // normal for the other fourteen line ends.
    if (lineEnd) QCOMPARE(look.format.fontWeight(), checksum ? int(QFont::Bold) : int(QFont::Normal));
  }
}

}  // namespace

class EdidCommandsTest : public QObject {
  Q_OBJECT

 private:
  // Replaced before each test by init, so boxes, bus faults and scripted answers never carry over.
  std::unique_ptr<WindowFixture> f;
  QTemporaryDir dir;

  QString FilePath(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QByteArray FileBytes(const QString& path) const {
    QFile file(path);
    // A file that cannot be opened reads as empty bytes, which no saved EDID equals.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }
  void WriteFile(const QString& path, const QByteArray& bytes) const {
    QFile file(path);
    // QVERIFY returns only from this helper, so a failed open records the failure and the caller
    // still goes on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void CheckOneWarning(const QString& title, const QString& text) const {
    // Exactly one box, a Warning parented to the window, with the given title and text.
    QCOMPARE(f->dialogs.boxes.size(), 1);
    const ScriptedDialogs::Box& box = f->dialogs.boxes[0];
    QVERIFY(box.kind == Kind::Warning);
    QCOMPARE(box.parent, f->Window());
    QCOMPARE(box.title, title);
    QCOMPARE(box.text, text);
  }
 private Q_SLOTS:
  void initTestCase() { UseFormFont(); }
  void init() { f = std::make_unique<WindowFixture>(); }
  void cleanup() { f.reset(); }

  // Read EDID.

  void ReadShowsTheWholeEdidInBoldBlack8Point() {
    SimulatedAccessory& accessory = f->bus.AddAccessory();
    // Index 3 maps to address 0xB4, as the stored EDID lookup below shows.
    f->Select(3);
    std::vector<std::pair<bool, int>> bar;
    // Samples the bar each time a request is written. It is still hidden at the first request, and
    // at each later one it shows the previous chunk's offset.
    f->OnWrite([&] {
      const QList<QProgressBar*> bars = f->ProgressBars();
      QCOMPARE(bars.size(), 1);
      const bool shown = bars[0]->isVisible();
      bar.emplace_back(shown, shown ? bars[0]->value() : -1);
      if (shown) QCOMPARE(bars[0]->maximum(), 255);
    });
    f->Press("ButReadEDID");

    const Edid& stored = *EdidAt(accessory.State(), 0xB4);
    QCOMPARE(f->Text(), TextOf(stored));
    // 256 bytes at three characters each.
    QCOMPARE(f->Text().size(), 768);
    CheckBoldEightPoint(f->Editor(), QColor(Qt::black));
    QCOMPARE(f->StatusMessage(), QStringLiteral("EDID values read."));
    QVERIFY(f->dialogs.boxes.isEmpty());

    Requests expected;
    std::vector<std::pair<bool, int>> expectedBar;
    for (int offset = 0; offset < 256; offset += 16) {
      expected.push_back({0x11, 0x10, 0xB4, std::uint8_t(offset)});
      expectedBar.emplace_back(offset > 0, offset > 0 ? offset : -1);
    }
    expected.push_back({0x02, 0x10, 0xB4, 0xF0, 0, 0, 0, 0});
    // When the status request goes out the bar still shows 240, the last chunk's offset. It is
    // hidden once the read ends.
    expectedBar.emplace_back(true, 240);
    QCOMPARE(accessory.Transcript(), expected);
    QCOMPARE(bar, expectedBar);
    QCOMPARE(f->ProgressBars().size(), 1);
    QVERIFY(!f->ProgressBars()[0]->isVisible());
  }

  void ReadFailuresLeaveTheEditorAlone() {
    const QString text = QStringLiteral("12 34\n");
    const QString notRead = QStringLiteral(
        "The EDID was not read: the accessory did not answer every request. The editor keeps "
        "its text.");
    struct Case {
      const char* name;
      std::function<void(WindowFixture&)> arrange;
      QStringList texts;
    };
    // Every failure ends with one box parented to the window. When the device link also warns, its
    // box comes first with no parent.
    const Case cases[] = {
        {"no accessory", [](WindowFixture&) {}, {QStringLiteral("Hardware not found")}},
        {"open fails after the link's own box",
         [](WindowFixture& w) { w.bus.AddAccessory().faults.failFlush = true; },
         {QStringLiteral("Unable to flush device bufers!"), QStringLiteral("Hardware not found")}},
        {"no reply", [](WindowFixture& w) { w.bus.AddAccessory().faults.silent = true; }, {notRead}},
        {"a failed request",
         [](WindowFixture& w) {
           w.bus.AddAccessory();
           // The fifth write is the fifth chunk request, so four chunks had gone out before it
           // failed.
           w.bus.FailCall(UsbEntryPoint::Write, 5);
         },
         {QStringLiteral("Error Sending Code"), notRead}},
        {"unplugged after four requests",
         [](WindowFixture& w) {
           w.bus.AddAccessory();
           // Also fails the fifth write, with an extra argument of 1000; the expected boxes match
           // the case above.
           w.bus.FailCall(UsbEntryPoint::Write, 5, 1000);
         },
         {QStringLiteral("Error Sending Code"), notRead}},
    };
    for (const Case& c : cases) {
      // Each case needs its own fixture, because faults and added accessories stay on the bus.
      f = std::make_unique<WindowFixture>();
      c.arrange(*f);
      f->SetText(text);
      f->Press("ButReadEDID");
      QVERIFY2(f->dialogs.Texts() == c.texts, c.name);
      const ScriptedDialogs::Box& last = f->dialogs.boxes.back();
      QCOMPARE(last.parent, f->Window());
      QCOMPARE(last.title, QStringLiteral("TALVEN"));
      if (f->dialogs.boxes.size() == 2) {
        QVERIFY(f->dialogs.boxes[0].parent == nullptr);  // the device link's own box
        QCOMPARE(f->dialogs.boxes[0].title, QStringLiteral(" "));
      }
      // The editor keeps its typed text and the status bar stays empty on every failure.
      QCOMPARE(f->Text(), text);
      QVERIFY2(f->StatusMessage().isEmpty(), c.name);
    }
  }

  // Write EDID.

  void WriteIsRefusedSilentlyForCurrentAndSink() {
    SimulatedAccessory& accessory = f->bus.AddAccessory();
    const QString text = TextOf(MakeDefaultEdid(0xB2));
    // Indexes 0 and 1 select 0xB0 and 0xA0. Write does nothing there: no device is even counted,
    // no box shows and no progress bar is made.
    for (int index : {0, 1}) {
      f->Select(index);
      f->SetText(text);
      f->Press("ButWriteEDID");
      QVERIFY(accessory.Transcript().empty());
      QCOMPARE(f->bus.Calls(UsbEntryPoint::DeviceCount), 0u);
      QVERIFY(f->dialogs.boxes.isEmpty());
      QCOMPARE(f->Text(), text);
      QVERIFY(f->ProgressBars().isEmpty());
    }
  }

  void WriteSendsThirtyTwoRequestsToTheSelectedSlot() {
    SimulatedAccessory& accessory = f->bus.AddAccessory();
    const EdidBlock block = MakeDefaultEdid(0x42);
    const std::uint8_t addresses[] = {0xB2, 0xB4, 0xB6};
    // Indexes 2 to 4 map to 0xB2, 0xB4 and 0xB6, and lower-case hex is accepted.
    for (int index = 2; index <= 4; ++index) {
      const std::uint8_t address = addresses[index - 2];
      accessory.ClearTranscript();
      f->Select(index);
      f->SetText(TextOf(block).toLower());
      std::vector<std::pair<bool, int>> bar;
      f->OnWrite([&] {
        QProgressBar* progress = f->ProgressBars().value(0);
        const bool shown = progress->isVisible();
        bar.emplace_back(shown, shown ? progress->value() : -1);
        if (shown) QCOMPARE(progress->maximum(), 32);
      });
      const std::uint32_t start = f->clock.Now();
      f->Press("ButWriteEDID");

      Requests expected;
      std::vector<std::pair<bool, int>> expectedBar;
      for (int i = 0; i < 32; ++i) {
        std::vector<std::uint8_t> request{0x10, 0x0C, address, std::uint8_t(8 * i)};
        request.insert(request.end(), block.begin() + 8 * i, block.begin() + 8 * i + 8);
        expected.push_back(request);
        // The bar is hidden at the first write. At request i it shows i, so the earlier requests
        // count as done.
        expectedBar.emplace_back(i > 0, i > 0 ? i : -1);
      }
      QCOMPARE(accessory.Transcript(), expected);
      QCOMPARE(*EdidAt(accessory.State(), address), block);
      QCOMPARE(bar, expectedBar);
      // The write takes at least 32 × 50 clock steps, one pacing wait per request.
      QVERIFY(f->clock.Now() - start >= 32 * 50);
      QCOMPARE(f->StatusMessage(), QStringLiteral("EDID values written..."));
      QVERIFY(f->dialogs.boxes.isEmpty());
      QCOMPARE(f->ProgressBars().size(), 1);
      QVERIFY(!f->ProgressBars()[0]->isVisible());
    }
  }

  void WrongChecksumIsAskedBeforeTheAccessoryIsOpened() {
    f->Select(2);
    f->SetText(TextOf(SecondHalfWrong()));
    // No answer is scripted, so the checksum question is declined and no device is counted.
    f->Press("ButWriteEDID");  // answered No
    QCOMPARE(f->dialogs.boxes.size(), 1);
    const ScriptedDialogs::Box& question = f->dialogs.boxes[0];
    QVERIFY(question.kind == Kind::Question);
    QCOMPARE(question.title, QString());
    QCOMPARE(question.text, QStringLiteral("The EDID Checksum is not correct."));
    QCOMPARE(question.informativeText, QStringLiteral("Write anyway?"));
    QVERIFY(!question.defaultYes);
    // The question comes before any USB call, so declining it never touches the bus.
    QCOMPARE(f->bus.Calls(UsbEntryPoint::DeviceCount), 0u);

    f->dialogs.boxes.clear();
    f->dialogs.answers = {true};
    // After Yes the write goes on to look for the device, and with none on the bus it warns.
    f->Press("ButWriteEDID");
    QCOMPARE(f->dialogs.Texts(), QStringList({QStringLiteral("The EDID Checksum is not correct."),
                                              QStringLiteral("Nerova hardware not found")}));
    QCOMPARE(f->dialogs.boxes[1].title, QStringLiteral("Nerova"));
    QCOMPARE(f->dialogs.boxes[1].parent, f->Window());
  }

  void WrongChecksumsAreWrittenAsTypedAfterYes() {
    SimulatedAccessory& accessory = f->bus.AddAccessory();
    EdidBlock block = MakeDefaultEdid(0x42);
    // Both checksum bytes are set by hand. After Yes they reach the accessory unchanged.
    block[127] = 0x12;
    block[255] = 0x34;
    f->Select(4);
    f->SetText(TextOf(block));
    f->dialogs.answers = {true};
    f->Press("ButWriteEDID");
    QCOMPARE(*EdidAt(accessory.State(), 0xB6), block);
    QCOMPARE(f->StatusMessage(), QStringLiteral("EDID values written..."));
  }

  void WriteProblemsAreShown() {
    f->bus.AddAccessory().faults.silent = true;
    f->Select(2);
    // The double space is a format error, caught before any USB call even though an accessory is
    // present.
    f->SetText(QStringLiteral("00  01"));
    f->Press("ButWriteEDID");
    CheckOneWarning(QStringLiteral("TALVEN"), QStringLiteral("Hex Format Error"));
    QCOMPARE(f->bus.Calls(UsbEntryPoint::DeviceCount), 0u);

    f->dialogs.boxes.clear();
    f->SetText(TextOf(MakeDefaultEdid(0x42)));
    f->Press("ButWriteEDID");
    // The silent accessory answers nothing, so the write warns and sets no status message.
    CheckOneWarning(QStringLiteral("TALVEN"),
                    QStringLiteral("The EDID may not have been written: the accessory did not "
                                   "answer every request."));
    QVERIFY(f->StatusMessage().isEmpty());
  }

  void AnUnpluggedAccessoryEndsTheWriteWithOneWarning() {
    f->bus.AddAccessory();
    f->bus.FailCall(UsbEntryPoint::Write, 5, 1000);
    f->Select(2);
    f->SetText(TextOf(MakeDefaultEdid(0x42)));
    f->Press("ButWriteEDID");
    QCOMPARE(f->dialogs.Texts(),
             QStringList({QStringLiteral("Error Sending Code"),
                          QStringLiteral("The EDID may not have been written: the accessory did "
                                         "not answer every request.")}));
    // No write is tried after the failing fifth one.
    QCOMPARE(f->bus.Calls(UsbEntryPoint::Write), 5u);
  }

  // Calculate Checksum.

  void CorrectTextIsRenderedAnew() {
    const EdidBlock block = MakeDefaultEdid(0xB0);
    // Lower case and trailing extra bytes are accepted. The editor is rewritten with just the 256
    // bytes in canonical form.
    f->SetText(TextOf(block).toLower() + QStringLiteral("aa bb cc"));
    f->Press("ButCalculateCheckSum");
    QVERIFY(f->dialogs.boxes.isEmpty());
    QCOMPARE(f->Text(), TextOf(block));
    CheckShownBlock(f->Editor());
    QVERIFY(f->StatusMessage().isEmpty());
  }

  void WrongChecksumIsCorrectedOnlyAfterYes() {
    const EdidBlock wrong = SecondHalfWrong();
    const QString typed = TextOf(wrong);
    f->SetText(typed);
    f->Press("ButCalculateCheckSum");  // answered No
    QCOMPARE(f->dialogs.boxes.size(), 1);
    QCOMPARE(f->dialogs.boxes[0].title, QString());
    QCOMPARE(f->dialogs.boxes[0].text, QStringLiteral("The EDID Checksum is not correct."));
    QCOMPARE(f->dialogs.boxes[0].informativeText,
             QStringLiteral("Do you want to calculate a new checksum?"));
    // Unlike the write question, this one defaults to Yes.
    QVERIFY(f->dialogs.boxes[0].defaultYes);
    QCOMPARE(f->Text(), typed);

    f->dialogs.answers = {true};
    f->Press("ButCalculateCheckSum");
    EdidBlock corrected = wrong;
    // Only byte 255 is recomputed, from bytes 128–254 passed to EdidBlockChecksum. Byte 127 was
    // already right.
    corrected[255] = EdidBlockChecksum(wrong.data() + 128);
    QVERIFY(corrected[255] != wrong[255]);
    QCOMPARE(f->Text(), TextOf(corrected));  // byte 127 keeps its value
    CheckShownBlock(f->Editor());
  }

  void FormatErrorGivesOnlyItsBox() {
    // A tab between bytes is a format error, and the text stays as typed.
    f->SetText(QStringLiteral("00\t01"));
    f->Press("ButCalculateCheckSum");
    CheckOneWarning(QStringLiteral("TALVEN"), QStringLiteral("Hex Format Error"));
    QCOMPARE(f->Text(), QStringLiteral("00\t01"));
  }

  // Save to File and Load from File.

  void SaveThenLoadGivesBackTheSameBytes() {
    // Runs once with first byte 0x00 and once with 0x02, so the round trip holds for either
    // leading value.
    for (std::uint8_t first : {0x00, 0x02}) {
      EdidBlock block = MakeDefaultEdid(0xB4);
      block[0] = first;
      const QString path = FilePath("saved.bin");
      f->SetText(TextOf(block));
      f->dialogs.fileNames = {path};
      f->Press("ButSaveEDID");
      QCOMPARE(f->StatusMessage(), QStringLiteral("File saved"));
      // A save writes the 256 raw bytes, not their text.
      QCOMPARE(FileBytes(path), QByteArray(reinterpret_cast<const char*>(block.data()), 256));

      f->SetText(QString());
      f->dialogs.fileNames = {path};
      f->Press("ButLoadEDID");
      QCOMPARE(f->Text(), TextOf(block));
      CheckShownBlock(f->Editor());
      QCOMPARE(f->StatusMessage(), QStringLiteral("File loaded"));
      QCOMPARE(f->dialogs.boxes.size(), 2);
      // The only boxes are the save and open file dialogs; no warning appears.
      QVERIFY(f->dialogs.boxes[0].kind == Kind::SaveFile);
      QVERIFY(f->dialogs.boxes[1].kind == Kind::OpenFile);
      QCOMPARE(f->dialogs.boxes[1].parent, f->Window());
      f->dialogs.boxes.clear();
    }
  }

  void TextFilesLoadAsTextInBlueBold() {
    const EdidBlock block = MakeDefaultEdid(0xB2);
    QByteArray file;
    // Builds a text file of upper-case hex with a space after each byte and CR LF after every
    // sixteenth byte. It loads as text, in blue.
    for (int i = 0; i < 256; ++i) {
      file += QByteArray::number(block[i], 16).rightJustified(2, '0').toUpper() + ' ';
      if (i % 16 == 15) file += "\r\n";
    }
    const QString path = FilePath("edid.txt");
    WriteFile(path, file);
    f->dialogs.fileNames = {path};
    f->Press("ButLoadEDID");
    QCOMPARE(f->Text(), TextOf(block));
    CheckBoldEightPoint(f->Editor(), QColor(0, 0, 255));

    // Lines without the trailing space keep CR LF, which the editor takes as one break.
    WriteFile(path, "12 34\r\n56 78\r\n");
    f->dialogs.fileNames = {path};
    f->Press("ButLoadEDID");
    QCOMPARE(f->Text(), QStringLiteral("12 34\n56 78\n"));
  }

  void ShortRawFileLoadsWithZeros() {
    const QString path = FilePath("short.bin");
    // Three raw bytes fill bytes 0–2, and the other 253 are shown as zero.
    WriteFile(path, QByteArray("\x00\x12\x34", 3));
    f->dialogs.fileNames = {path};
    f->Press("ButLoadEDID");
    EdidBlock expected{};
    expected[1] = 0x12;
    expected[2] = 0x34;
    QCOMPARE(f->Text(), TextOf(expected));
  }

  void AnEmptyFileIsRefusedAndTheEditorKept() {
    const QString typed = TextOf(MakeDefaultEdid(0xB0));
    f->SetText(typed);
    const QString path = FilePath("empty.bin");
    WriteFile(path, QByteArray());
    f->dialogs.fileNames = {path};
    f->Press("ButLoadEDID");
    QCOMPARE(f->dialogs.Texts(),
             QStringList({QString(), QStringLiteral("The file %1 is empty: it holds no EDID.").arg(path)}));
    QCOMPARE(f->dialogs.boxes[1].title, QStringLiteral("TALVEN"));
    QCOMPARE(f->dialogs.boxes[1].parent, f->Window());
    QCOMPARE(f->Text(), typed);
    QVERIFY(f->StatusMessage().isEmpty());
  }

  void FileProblemsAreShown() {
    const QString typed = TextOf(MakeDefaultEdid(0xB0));
    f->SetText(typed);
    f->Press("ButLoadEDID");  // cancelled
    f->Press("ButSaveEDID");  // cancelled
    // With no file names scripted both dialogs count as cancelled: no warning, and the editor is
    // kept.
    QCOMPARE(f->dialogs.unscripted, 2);
    QCOMPARE(f->dialogs.Texts(), QStringList({QString(), QString()}));
    QCOMPARE(f->Text(), typed);

    struct Case {
      const char* button;
      QString path;
      QString text;
    };
    const QString missing = FilePath("missing.bin");
    const QString noDirectory = FilePath("no-such-dir/edid.bin");
    const Case cases[] = {
        {"ButLoadEDID", missing,
         QStringLiteral("Cannot read file %1:\nNo such file or directory.").arg(missing)},
        {"ButSaveEDID", noDirectory,
         QStringLiteral("Cannot write file %1:\nNo such file or directory.").arg(noDirectory)},
        {"ButSaveEDID", QStringLiteral("/dev/full"),
         QStringLiteral("Cannot write file /dev/full:\nNo space left on device.")},
    };
    for (const Case& c : cases) {
      f->dialogs.boxes.clear();
      f->window->statusBar()->clearMessage();
      f->dialogs.fileNames = {c.path};
      f->Press(c.button);
      QCOMPARE(f->dialogs.boxes.size(), 2);
      QCOMPARE(f->dialogs.boxes[1].title, QStringLiteral("TALVEN"));
      QCOMPARE(f->dialogs.boxes[1].text, c.text);
      // No failure may report a saved file, and the typed text stays.
      QVERIFY(f->StatusMessage() != QStringLiteral("File saved"));
      QCOMPARE(f->Text(), typed);
    }

    f->dialogs.boxes.clear();
    f->SetText(QStringLiteral("1 2"));
    // Single-digit bytes fail the hex check before the save dialog, so the warning is the only
    // box.
    f->Press("ButSaveEDID");
    CheckOneWarning(QStringLiteral("TALVEN"), QStringLiteral("Hex Format Error"));
  }
};

}  // namespace nerova

// Creates the QApplication that the widget-based slots need and runs each private slot as a test.
QTEST_MAIN(nerova::EdidCommandsTest)
#include "edid_commands_test.moc"
