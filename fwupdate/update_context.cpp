#include "fwupdate/update_context.h"

namespace nerova {

std::uint8_t UpdateOk = 0;

}  // namespace nerova
