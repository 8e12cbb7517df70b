#include "editor/gui_context.h"

namespace fv {

tGui Gui;

} // namespace fv
