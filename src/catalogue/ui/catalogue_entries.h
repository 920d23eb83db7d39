#pragma once

namespace zelvan {

class EntreesModules;

// The settings-hub entries of the catalogue and scanning pages: barcodes and scanners.
void enregistrerEntreesCatalogue(EntreesModules& modules);

} // namespace zelvan
