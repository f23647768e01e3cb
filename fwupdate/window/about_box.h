#pragma once

#include <QDialog>
#include <QString>

namespace nerova {

// The About box: the program line and a default OK button, laid out in dialog
// units of the box's font. OK ends it with AboutOk; Esc and the close box with
// AboutCancelled.
class AboutBox final : public QDialog {
  Q_OBJECT

 public:
  static constexpr int AboutOk = 1;
  static constexpr int AboutCancelled = 2;

  AboutBox(const QString& programLine, QWidget* owner);

  void accept() override;
  void reject() override;
};

}  // namespace nerova
