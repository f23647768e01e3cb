/*
 * Sets the application font to Liberation Sans, falling back to Arial, at 8 point.
 */
#include "edidutil/form_font.h"

#include <QApplication>
#include <QFont>
#include <QStringList>

namespace nerova {

void UseFormFont() {
  QFont font = QApplication::font();
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
  font.setPointSize(8);
  QApplication::setFont(font);
}

}  // namespace nerova
