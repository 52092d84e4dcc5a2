// Placeholder: replaced by selection, screenshots and export actions.
#include "selection.h"
void select_model(ViewerState&, int) {}
std::string make_screenshot_path(const ViewerState&) { return std::string(); }
bool save_screenshot(const ViewerState&, const std::string&) { return false; }
std::string get_exports_folder() { return std::string(); }
void export_current_model(ViewerState&) {}
