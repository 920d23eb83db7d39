/*
 * Builds an expense from a database row through strict readers that throw instead of substituting
 * a value for one of the wrong type. Columns the record has no field for are read too, and their
 * results discarded.
 */
#include "cash/depense.h"

#include "core/valeur_ligne.h"
#include "core/zelvan_exception.h"

namespace zelvan {

using L = ValeurLigne::Stricte;

Depense Depense::fromMap(const QVariantMap& ligne) {
    Depense d;
    d.id = L::entierOptionnel(ligne, QStringLiteral("id"));
    d.reference = L::texteRequis(ligne, QStringLiteral("reference"));
    d.categorie = L::texteRequis(ligne, QStringLiteral("categorie"));
    d.montant = L::decimalRequis(ligne, QStringLiteral("montant"));
    d.description = L::texteRequis(ligne, QStringLiteral("description"));
    d.beneficiaire = L::texteOptionnel(ligne, QStringLiteral("beneficiaire")).value_or(QString());
    // A row without a mode reads as cash, the same default the struct carries.
    d.modePaiement =
        L::texteOptionnel(ligne, QStringLiteral("mode_paiement")).value_or(QStringLiteral("Espèces"));
    d.dateDepense = L::texteRequis(ligne, QStringLiteral("date_depense"));
    // Columns the record does not keep are still checked, so that a damaged row fails to load
    // instead of showing as a valid expense.
    for (const char* cle : {"observation", "utilisateur_nom", "statut"})
        L::texteOptionnel(ligne, QString::fromLatin1(cle));
    // These may be null without being damaged: a non-cash expense has no register or movement, and
    // the user id is empty without a signed-in user.
    for (const char* cle : {"caisse_id", "mouvement_caisse_id", "utilisateur_id"})
        L::entierOptionnel(ligne, QString::fromLatin1(cle));
    L::entierRequis(ligne, QStringLiteral("entreprise_id"));
    L::entierRequis(ligne, QStringLiteral("etablissement_id"));
    L::texteRequis(ligne, QStringLiteral("date_creation"));
    return d;
}

} // namespace zelvan
