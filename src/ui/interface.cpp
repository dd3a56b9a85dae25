#include "ui/interface.h"

namespace qorse {

int Interface::GetActiveDialogId() { return -1; }

}  // namespace qorse
