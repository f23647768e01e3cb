#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "edidutil/window_dialogs.h"

namespace nerova {

// Records every box and dialog of the window and answers them from a script.
// Questions without a scripted answer are answered No, file dialogs without a
// scripted name are cancelled; both are counted.
class ScriptedDialogs final : public WindowDialogs {
 public:
  enum class Kind { Warning, Question, About, OpenFile, SaveFile };
  struct Box {
    Kind kind;
    QWidget* parent;
    QString title;
    QString text;
    QString informativeText;
    bool defaultYes = false;  // questions
  };

  void Warning(QWidget* parent, const QString& title, const QString& text) override {
    boxes.append({Kind::Warning, parent, title, text, {}});
  }
  bool Question(const QString& title, const QString& text, const QString& informativeText,
                bool defaultYes) override {
    boxes.append({Kind::Question, nullptr, title, text, informativeText, defaultYes});
    if (answers.isEmpty()) {
      ++unscripted;
      return false;
    }
    return answers.takeFirst();
  }
  void About(QWidget* parent, const QString& title, const QString& text) override {
    boxes.append({Kind::About, parent, title, text, {}});
  }
  QString OpenFileName(QWidget* parent) override { return Name(Kind::OpenFile, parent); }
  QString SaveFileName(QWidget* parent) override { return Name(Kind::SaveFile, parent); }

  QStringList Texts() const {
    QStringList texts;
    for (const Box& box : boxes) texts.append(box.text);
    return texts;
  }

  QList<Box> boxes;
  QList<bool> answers;
  QStringList fileNames;
  int unscripted = 0;

 private:
  QString Name(Kind kind, QWidget* parent) {
    boxes.append({kind, parent, {}, {}, {}});
    if (fileNames.isEmpty()) {
      ++unscripted;
      return {};
    }
    return fileNames.takeFirst();
  }
};

}  // namespace nerova
