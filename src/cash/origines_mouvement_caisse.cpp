/*
 * Brings the origin of a cash movement to one canonical code and gives its label in French or
 * English. `libelle` passes through `normaliser` before its lookup, so case, outer spaces and the
 * two accented spellings don't matter to it.
 */
#include "cash/origines_mouvement_caisse.h"

#include <QHash>
#include <utility>

namespace zelvan {

const QStringList& OriginesMouvementCaisse::codes() {
    static const QStringList liste{vente,
                                   achat,
                                   depense,
                                   recette,
                                   ouverture,
                                   fermeture,
                                   depot,
                                   retrait,
                                   ajustement,
                                   remboursementClient,
                                   remboursementFournisseur,
                                   transfert,
                                   manuel,
                                   recuCaisse};
    return liste;
}

QString OriginesMouvementCaisse::normaliser(const QString& origine) {
    // Upper-casing follows Unicode and keeps accents: " dépôt " becomes "DÉPÔT", which is not a
    // code, hence the two explicit comparisons further down.
    const QString texte = origine.trimmed().toUpper();
    if (texte.isEmpty())
        return autre;
    if (codes().contains(texte))
        return texte;
    if (texte == QStringLiteral("DÉPENSE"))
        return depense;
    if (texte == QStringLiteral("DÉPÔT"))
        return depot;
    // An unknown text is kept rather than turned into "AUTRE", so its origin isn't lost.
    return texte;
}

QString OriginesMouvementCaisse::libelle(const QString& origine, bool francais) {
    // The keys are the canonical codes, so a label added under any other spelling would not be
    // found.
    static const QHash<QString, std::pair<QString, QString>> libelles{
        {vente, {QStringLiteral("Vente"), QStringLiteral("Sale")}},
        {ouverture, {QStringLiteral("Ouverture de la caisse"), QStringLiteral("register opening")}},
        {fermeture, {QStringLiteral("Clôture de la caisse"), QStringLiteral("register closing")}},
        {depot, {QStringLiteral("Dépôt"), QStringLiteral("Deposit")}},
        {retrait, {QStringLiteral("Retrait"), QStringLiteral("Withdrawal")}},
        {ajustement, {QStringLiteral("Ajustement"), QStringLiteral("Adjustment")}},
        {transfert, {QStringLiteral("Transfert"), QStringLiteral("Transfer")}},
        {manuel, {QStringLiteral("Saisie manuelle"), QStringLiteral("Manual entry")}},
        {recuCaisse, {QStringLiteral("Reçu de caisse"), QStringLiteral("cash receipt")}},
    };
    const auto it = libelles.constFind(normaliser(origine));
    // The text returned is the argument, not its normalised form: "achat" has no label here and
    // comes back as "achat", not "ACHAT".
    if (it == libelles.constEnd())
        return origine;
    return francais ? it->first : it->second;
}

} // namespace zelvan
