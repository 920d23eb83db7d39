#pragma once

class QWidget;

namespace zelvan {

struct PageServices;

// The local-network pages, made here so that neither the settings hub nor the synchronisation
// page includes the transport's pages.

// The join page of a device that joins a principal device ("Rejoindre un serveur ZelVan"):
// its steps run on the sync thread, its first synchronisation through the transport's
// scheduler. None in a root built without the transport.
QWidget* pageRejoindreServeur(PageServices& services);

// "Configurer le serveur LAN": the principal device's pairing page, shown once its server has
// started (the start runs on the sync thread; its failure shows in place of the page). None
// in a root built without the server.
QWidget* pageServeurLan(PageServices& services);

} // namespace zelvan
