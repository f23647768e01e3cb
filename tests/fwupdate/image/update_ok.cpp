#include "fwupdate/update_context.h"

// The update sequence's flag, which the firmware-update library defines for the
// programs; these tests link the image code alone.
std::uint8_t nerova::UpdateOk = 0;
