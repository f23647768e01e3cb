#pragma once

#include "fwupdate/edition.h"

namespace nerova {

// fwupdate-classic, the earlier edition.
extern const Edition ClassicEdition;

}  // namespace nerova
