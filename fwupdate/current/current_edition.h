#pragma once

#include "fwupdate/edition.h"

namespace nerova {

// fwupdate, "Nerova Update, Version 2.1".
extern const Edition CurrentEdition;

}  // namespace nerova
