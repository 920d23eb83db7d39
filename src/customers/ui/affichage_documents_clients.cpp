/*
 * Formats the labels and amounts of customer documents and reads back the numbers typed in their
 * form.
 */
#include "customers/ui/affichage_documents_clients.h"

#include "core/l10n/app_localizations.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"

#include <cmath>

namespace zelvan {

namespace {
// The language is read from the page at each call, so a label asked for after a language change
// follows it.
AppLocalizations textes() {
    return Page::francais() ? AppLocalizations::fr() : AppLocalizations::en();
}
} // namespace

QString AffichageDocumentsClients::libelleType(TypeDocumentClient type) {
    return localizedCustomerDocumentType(type, textes());
}

QString AffichageDocumentsClients::libelleStatut(const QString& statut) {
    return localizedCustomerDocumentStatus(statut, textes());
}

// A blank currency falls back to FCFA; any other is trimmed first.
QString AffichageDocumentsClients::montant(double valeur, const QString& devise) {
    return DisplayFormats::montantEntier(valeur) + QStringLiteral(" ") +
           (devise.trimmed().isEmpty() ? QStringLiteral("FCFA") : devise.trimmed());
}

// Accepts a comma or a point: "1250,5" gives 1250.5. Empty text and inner spaces, as in "1 250",
// give nothing. Negative numbers pass, so the sign is for the caller to check.
std::optional<double> AffichageDocumentsClients::lire(const QString& texte) {
    QString t = texte.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double valeur = t.toDouble(&ok);
    if (!ok || !std::isfinite(valeur))
        return std::nullopt;
    return valeur;
}

} // namespace zelvan
