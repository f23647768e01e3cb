#pragma once

#include <cstdint>
#include <ostream>

#include <QMainWindow>
#include <QString>

#include "devlink/device_link.h"
#include "devlink/usb_library.h"
#include "edid/edid_block.h"
#include "edid/edid_transfer.h"
#include "edidutil/dialog_alerts.h"
#include "edidutil/window_dialogs.h"
#include "platform/clock.h"

class QProgressBar;
namespace Ui {
class MainWindow;
}

namespace nerova {

// edidutil's window, built from the form TalvenForm. Its slots hand each command to
// the EDID engine's operations, members of this class working on its widgets.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  MainWindow(UsbLibrary& usb, Clock& clock, WindowDialogs& dialogs, QWidget* parent = nullptr);
  // Frees the form and deletes UsbLock.
  ~MainWindow() override;

  // The engine's operations.
  bool ReadEdidBlock();
  bool WriteEdidBlock();
  // The editor's text as an EdidBlock: the number of values, or -1 for a format error.
  int ParseEdidText(EdidBlock& block);
  void ShowEdidBlock(const EdidBlock& block);
  bool LoadEdidFile();
  bool SaveEdidFile();
  static std::uint8_t EdidBlockChecksum(const std::uint8_t* half);
  bool CalcEdidChecksum();

 public Q_SLOTS:
  void on_ProgressChange(int a, int b);

 private Q_SLOTS:
  void SaveEDIDtoFile();
  void LoadEDIDfromFile();
  void FileExit();
  void FileAbout();
  void ReadEDID();
  void WriteEDID();
  void SelectEdid(int);
  void CalculateChkSum();

 private:
  void MakeProgressBarReady();
  EdidProgress Progress();
  bool ChecksumsCorrect(const EdidBlock& block);
  void Warn(const QString& text, const QString& title);
  void ShowStatus(const QString& text);
  void ReplaceText(const QString& text, const QColor& colour);

  Ui::MainWindow* ui;
  QProgressBar* progressBar = nullptr;  // owned by the status bar
  WindowDialogs& dialogs_;
  DialogAlerts alerts_;
  std::ostream noDebugLines_{nullptr};
  DeviceLink link_;
};

}  // namespace nerova
