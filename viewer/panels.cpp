// Placeholder: replaced by the panels.
#include "panels.h"
void draw_ui(ViewerState&) {}
