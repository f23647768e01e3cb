#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>

namespace nerova {

// The updater's picture at one size: a chip on a rounded tile of the accent
// colour, with an arrow coming down into it.
QImage UpdaterIconImage(const QColor& accent, int size);

// The picture at 16, 32 and 48 pixels.
QIcon UpdaterIcon(const QColor& accent);

inline constexpr int UpdaterIconSizes[] = {16, 32, 48};

}  // namespace nerova
