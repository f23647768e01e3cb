/*
 * The utility's main window. Its form slots lead to operations that read or write the EDID over
 * the device link, load and save files, and check or recompute the two half checksums. The editor
 * text is the state they share: reads and loads replace it, while write, save and checksum parse
 * it back into a 256-byte block with the upper-casing ParseEdidText. One status-bar progress bar,
 * made on first use, follows each transfer through the callback from Progress.
 */
#include "edidutil/main_window.h"

#include <cstdlib>
#include <span>
#include <string_view>

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>
#include <QStatusBar>
#include <QTextCharFormat>
#include <QTextCursor>

#include "devlink/link_profile.h"
#include "edid/edid_address.h"
#include "edid/edid_checksum.h"
#include "edid/edid_file.h"
#include "edid/edid_text.h"
#include "platform/usb_lock.h"
#include "ui_TalvenForm.h"

namespace nerova {
namespace {

// The time, in milliseconds, a status message stays before QStatusBar clears it.
constexpr int StatusMessageMs = 2000;
constexpr qreal TransferTextPoints = 8;
constexpr std::uint16_t ApplicationSerialCode = 2011;
const QString EngineTitle = QStringLiteral("TALVEN");

// The window's texts are translated in the context of the form's class.
QString Tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

QString Latin1(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

MainWindow::MainWindow(UsbLibrary& usb, Clock& clock, WindowDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent),
      ui(new Ui::MainWindow),
      dialogs_(dialogs),
      alerts_(dialogs),
      link_(LinkContext{usb, clock, alerts_, noDebugLines_, EdidUtilityProfile}) {
  // Must come before the form's widgets, such as EdidAddress, are used below.
  ui->setupUi(this);
  // The first entry becomes current and selects its address through SelectEdid.
  for (const EdidAddressEntry& entry : EdidAddressEntries) {
    ui->EdidAddress->addItem(QString::fromLatin1(entry.text));
  }
  SerialTagNumber = ApplicationSerialCode;
  // No device handle is held until OpenLink sets one.
  link_.handle = NoDevice;
}

MainWindow::~MainWindow() {
  delete ui;
  // Pairs with the InitializeUsbLock call made when the utility starts.
  DeleteUsbLock();
}

// Slots.

void MainWindow::on_ProgressChange(int a, int b) {
  // The bar does not exist before the first transfer calls MakeProgressBarReady.
  if (progressBar == nullptr) return;
  // For example, (16, 255) shows 16 of 255, while the (0, 0) that ends every transfer hides the
  // bar.
  if (a <= 0 || b <= 0) {
    progressBar->hide();
    return;
  }
  progressBar->show();
  progressBar->setRange(0, b);
  progressBar->setValue(a);
}

void MainWindow::SaveEDIDtoFile() { SaveEdidFile(); }
void MainWindow::LoadEDIDfromFile() { LoadEdidFile(); }

void MainWindow::FileExit() {
  // The link is closed before the window is destroyed.
  CloseLink(link_);
  delete this;
  // Ends the process without going back to the event loop; nothing of this object may be touched
  // after the delete.
  std::exit(0);
}

void MainWindow::FileAbout() {
  dialogs_.About(this, Tr("About Nerova"),
                 Tr("<h2>Nerova EDID Utility Version 1.00</h2>"
                    "<p>Reads the EDIDs your Nerova holds, lets you check, edit, save and load "
                    "them, and writes them into its three custom EDID slots.</p>"));
}

void MainWindow::ReadEDID() { ReadEdidBlock(); }

void MainWindow::WriteEDID() {
  // Nothing is written, and no message appears, unless EdidWritable accepts the selected address.
  if (!EdidWritable(EdidDeviceAddress)) return;
  WriteEdidBlock();
}

void MainWindow::SelectEdid(int index) { SelectEdidAddress(index); }

void MainWindow::CalculateChkSum() { CalcEdidChecksum(); }

// The engine's operations.

bool MainWindow::ReadEdidBlock() {
  MakeProgressBarReady();
  EdidBlock block{};
  switch (ReadEdid(link_, EdidDeviceAddress, block, Progress())) {
    case EdidTransferOutcome::NotOpened:
      Warn(Tr("Hardware not found"), EngineTitle);
      return false;
    case EdidTransferOutcome::Incomplete:
      // The text is replaced only on Complete, so a partly read block is thrown away.
      Warn(Tr("The EDID was not read: the accessory did not answer every request. "
              "The editor keeps its text."),
           EngineTitle);
      return false;
    case EdidTransferOutcome::Complete:
      break;
  }
  ShowStatus(Tr("EDID values read."));
  ReplaceText(Latin1(EdidText(block)), QColor(Qt::black));
  return true;
}

bool MainWindow::WriteEdidBlock() {
  MakeProgressBarReady();
  EdidBlock block{};
  // Any count of zero or more is accepted. A text with fewer than 256 values is written with its
  // remaining bytes 0x00, and values past the 256th are dropped.
  if (ParseEdidText(block) < 0) {
    Warn(Tr("Hex Format Error"), EngineTitle);
    return false;
  }
  if (!ChecksumsCorrect(block) &&
      !dialogs_.Question(QString(), QStringLiteral("The EDID Checksum is not correct."),
                         QStringLiteral("Write anyway?"), false)) {
    return false;
  }
  switch (WriteEdid(link_, EdidDeviceAddress, block, Progress())) {
    case EdidTransferOutcome::NotOpened:
      Warn(Tr("Nerova hardware not found"), QStringLiteral("Nerova"));
      return false;
    case EdidTransferOutcome::Incomplete:
      Warn(Tr("The EDID may not have been written: the accessory did not answer every "
              "request."),
           EngineTitle);
      return false;
    case EdidTransferOutcome::Complete:
      break;
  }
  ShowStatus(Tr("EDID values written..."));
  return true;
}

int MainWindow::ParseEdidText(EdidBlock& block) {
  // Upper-cased because ParseHexGroup maps only upper-case letters.
  const QByteArray text = ui->EDIDtext->toPlainText().toUpper().toLatin1();
  return nerova::ParseEdidText(std::string_view(text.constData(), text.size()), block);
}

void MainWindow::ShowEdidBlock(const EdidBlock& block) {
  QTextCursor cursor = ui->EDIDtext->textCursor();
  ui->EDIDtext->clear();
  cursor.clearSelection();
  // The cursor was taken before the clear, so it is moved back to the start before inserting.
  cursor.movePosition(QTextCursor::Start);

  QTextCharFormat value;
  value.setForeground(QBrush(Qt::black, Qt::SolidPattern));
  QTextCharFormat lineEnd;
  for (std::size_t i = 0; i < block.size(); ++i) {
    char digits[2];
    PutHexByte(block[i], digits);
    const QString text = QString::fromLatin1(digits, 2);
    // Values inside a line get the plain black format. Only the last value of a line goes through
    // the branch below, so a checksum byte is highlighted only when it ends a line.
    if (i % EdidValuesPerLine != EdidValuesPerLine - 1) {
      cursor.insertText(text + QLatin1Char(' '), value);
      continue;
    }
    const bool checksum = i == FirstChecksumByte || i == SecondChecksumByte;
    lineEnd.setFontWeight(checksum ? QFont::Bold : QFont::Normal);
    lineEnd.setForeground(QBrush(checksum ? Qt::red : Qt::black, Qt::SolidPattern));
    cursor.insertText(text, lineEnd);
    cursor.insertText(QStringLiteral("\n"));
  }
}

bool MainWindow::LoadEdidFile() {
  const QString name = dialogs_.OpenFileName(this);
  if (name.isEmpty()) return false;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    Warn(Tr("Cannot read file %1:\n%2.").arg(name, file.errorString()), EngineTitle);
    return false;
  }
  // At most EdidFileReadLimit bytes are read, matching the limit InterpretEdidFile applies itself.
  const QByteArray bytes = file.read(EdidFileReadLimit);
  const EdidFileContent content = InterpretEdidFile(std::span(
      reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  switch (content.form) {
    case EdidFileContent::Form::Empty:
      Warn(Tr("The file %1 is empty: it holds no EDID.").arg(name), EngineTitle);
      return false;
    case EdidFileContent::Form::Raw:
      // A raw block is shown value by value with its checksum highlighting. Text is shown in blue,
      // as read, and is checked only when next parsed.
      ShowEdidBlock(content.block);
      break;
    case EdidFileContent::Form::Text:
      ReplaceText(Latin1(content.text), QColor(0, 0, 255));
      break;
  }
  ShowStatus(Tr("File loaded"));
  return true;
}

bool MainWindow::SaveEdidFile() {
  EdidBlock block{};
  // Parsed before the file dialog, so a bad text never opens it.
  if (ParseEdidText(block) < 0) {
    Warn(Tr("Hex Format Error"), EngineTitle);
    return false;
  }
  const QString name = dialogs_.SaveFileName(this);
  if (name.isEmpty()) return false;
  QFile file(name);
  const QString cannotWrite = Tr("Cannot write file %1:\n%2.");
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    Warn(cannotWrite.arg(name, file.errorString()), EngineTitle);
    return false;
  }
  ShowStatus(Tr("Saving file..."));
  const auto size = static_cast<qint64>(block.size());
  // The full 256-byte block is written raw. If its first byte is not 0x00 and it holds no binary
  // byte, loading it back gives the Text form instead of Raw.
  if (file.write(reinterpret_cast<const char*>(block.data()), size) != size || !file.flush()) {
    Warn(cannotWrite.arg(name, file.errorString()), EngineTitle);
    return false;
  }
  ShowStatus(Tr("File saved"));
  file.close();
  return true;
}

// The free function is named in full because this member hides it.
std::uint8_t MainWindow::EdidBlockChecksum(const std::uint8_t* half) {
  return nerova::EdidBlockChecksum(half);
}

bool MainWindow::CalcEdidChecksum() {
  EdidBlock block{};
  if (ParseEdidText(block) < 0) {
    Warn(Tr("Hex Format Error"), EngineTitle);
    return false;
  }
  if (!ChecksumsCorrect(block)) {
    if (!dialogs_.Question(QString(), QStringLiteral("The EDID Checksum is not correct."),
                           QStringLiteral("Do you want to calculate a new checksum?"), true)) {
      return false;
    }
    block[FirstChecksumByte] = EdidBlockChecksum(block.data());
    // Each half's checksum is computed from its own 128-byte start: data() for the first half,
    // data() + EdidHalfSize for the second.
    block[SecondChecksumByte] = EdidBlockChecksum(block.data() + EdidHalfSize);
  }
  // Shown even when the checksums were already right, which redraws the text in the block's
  // standard layout.
  ShowEdidBlock(block);
  return true;
}

// Helpers.

// One bar serves every transfer: made the first time, hidden at each start.
void MainWindow::MakeProgressBarReady() {
  if (progressBar == nullptr) {
    // A child of the status bar, so Qt deletes it with the window.
    progressBar = new QProgressBar(statusBar());
    progressBar->setTextVisible(false);
    progressBar->hide();
    statusBar()->addPermanentWidget(progressBar, 0);
    return;
  }
  progressBar->hide();
}

EdidProgress MainWindow::Progress() {
  // Captures `this`; the transfers call it only while ReadEdid or WriteEdid runs, inside this
  // window's own methods.
  return [this](int value, int maximum) { on_ProgressChange(value, maximum); };
}

bool MainWindow::ChecksumsCorrect(const EdidBlock& block) {
  return EdidBlockChecksum(block.data()) == block[FirstChecksumByte] &&
         EdidBlockChecksum(block.data() + EdidHalfSize) == block[SecondChecksumByte];
}

void MainWindow::Warn(const QString& text, const QString& title) {
  dialogs_.Warning(this, title, text);
}

void MainWindow::ShowStatus(const QString& text) { statusBar()->showMessage(text, StatusMessageMs); }

// The whole text at 8 point, bold, in one colour.
void MainWindow::ReplaceText(const QString& text, const QColor& colour) {
  QTextCharFormat format;
  format.setFontPointSize(TransferTextPoints);
  format.setForeground(QBrush(colour, Qt::SolidPattern));
  format.setFontWeight(QFont::Bold);
  // The format is set first so that the text placed next takes it.
  ui->EDIDtext->setCurrentCharFormat(format);
  ui->EDIDtext->setPlainText(text);
}

}  // namespace nerova
