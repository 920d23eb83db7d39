#pragma once

#include "ui/module_entries.h"

class QWidget;

namespace zelvan {

// The card of one registered entry as the hub and the dashboard list it: its glyph, its
// titles in the active language (redrawn when the language changes), under one permission
// guard per code it requires. Activating it opens the entry and pushes the page it returns
// on the navigator of `origine`.
QWidget* construireCarteEntreeModule(const EntreeModule& entree, PageServices& services, QWidget* origine,
                                     QWidget* parent = nullptr);

} // namespace zelvan
