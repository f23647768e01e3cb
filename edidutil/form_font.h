#pragma once

namespace nerova {

// Makes the application font the one the form's fixed geometry was drawn for: a
// sans-serif of Arial's metrics at 8 point, so every text of the window shows whole.
// Call after the application object exists and before the window is built.
void UseFormFont();

}  // namespace nerova
