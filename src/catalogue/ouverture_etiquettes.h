#pragma once

#include "catalogue/ligne_etiquette_depuis_document.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace zelvan {

class ImpressionEtiquetteDepuisFluxService;

// What a page asks of the label pages when goods come in or a product is created: the lines
// to propose (prepared on the database worker), the selection page's title and reference,
// and whether to go straight to the configuration when every line has a code.
struct DemandeEtiquettes {
    enum class Suite {
        // The selection page with every proposed line.
        selection,
        // The configuration at once when every line has a code, else the selection page so
        // that the missing codes can be settled there.
        toutImprimer,
    };
    QString titre;
    QString reference;
    std::function<QList<LigneEtiquetteDepuisDocument>(ImpressionEtiquetteDepuisFluxService&)> preparer;
    Suite suite = Suite::selection;
    // With `toutImprimer`: when no line has a code at all, say "Aucun code actif" and open
    // nothing (a new purchase does so; a receipt opens the selection page).
    bool arretSansAucunCode = false;
};

// Opens the label flow over `depuis`; `fin` once it is over (the pages closed, or a failure
// shown in the message bar). Handed by the application to the pages of other subsystems,
// which know nothing of the label pages behind it.
using OuvrirEtiquettes =
    std::function<void(QWidget* depuis, DemandeEtiquettes demande, std::function<void()> fin)>;

} // namespace zelvan
