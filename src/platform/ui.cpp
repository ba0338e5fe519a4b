#include "platform/ui.h"

namespace platform {

// A window with no table of its own leaves every message to default processing.
bool TWindow::Dispatch(const TMessage&, MessageResult&) { return false; }

}  // namespace platform
