// What assistive technology sees of the dialog beyond what the toolkit gives by itself: the
// open context menu as a child of the dialog, and an event for each new line of the log.
#pragma once

class QListWidget;

namespace velmora {

// Registers the accessibility interfaces of the dialog and of its context menu. Safe to call
// more than once; call it before the first dialog is built.
void install_dialog_accessibility();

// Tells assistive technology that `row` of `list` was just added, as an event of that item.
void announce_added_item(QListWidget* list, int row);

}  // namespace velmora
