/*
 * Converts cash receipts from and to rows of named columns, settles which payment mode applies,
 * and sums up a list of receipts. `fromMap` and `toMap` use the same column names, so a field
 * added to one belongs in the other. The defaults chosen on reading matter later: the type and
 * status they give decide whether `depuis` counts an amount.
 */
#include "cash/recu_caisse.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"
#include "payments/modes_paiement.h"

namespace zelvan {

namespace {

// The key is read as Latin-1, so column names passed here must stay within that character set; the
// default stands in when the reader finds no text.
QString texte(const QVariantMap& ligne, const char* cle, const QString& defaut = {}) {
    return ValeurLigne::texte(ligne, QString::fromLatin1(cle), defaut);
}

std::optional<qint64> entier(const QVariantMap& ligne, const char* cle) {
    return ValeurLigne::entierOptionnel(ligne, QString::fromLatin1(cle));
}

// An absent date becomes a default-made QVariant, which is null, instead of an empty text that
// would later have to be told apart from a date.
QVariant dateOuNull(const std::optional<QDateTime>& date) {
    return date ? QVariant(DateIso::local(*date)) : QVariant();
}

} // namespace

// The result is computed and the field left alone, so `toMap` still writes the mode as it was
// stored, blank included.
QString RecuCaisse::modeEffectif() const {
    const QString mode = ModesPaiement::normaliser(modePaiement);
    return mode.isEmpty() ? ModesPaiement::especes : mode;
}

// Goes through the effective mode, so a receipt with no mode is judged as "ESPECES" and not as an
// unknown one.
bool RecuCaisse::mouvementeLaCaisse() const {
    return ModesPaiement::alimenteCaissePhysique(modeEffectif());
}

RecuCaisse RecuCaisse::fromMap(const QVariantMap& ligne) {
    RecuCaisse r;
    r.id = entier(ligne, "id");
    // The three owning numbers are required and throw when missing, while the session and movement
    // stay optional because a draft has no movement yet.
    r.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    r.etablissementId = ValeurLigne::entierRequis(ligne, QStringLiteral("etablissementId"));
    r.caisseId = ValeurLigne::entierRequis(ligne, QStringLiteral("caisseId"));
    r.sessionCaisseId = entier(ligne, "sessionCaisseId");
    r.mouvementCaisseId = entier(ligne, "mouvementCaisseId");
    r.reference = texte(ligne, "reference");
    // A row without a type reads as "ENTREE", the same default as a newly made receipt.
    r.typeRecu = texte(ligne, "typeRecu", entree);
    r.motif = texte(ligne, "motif");
    r.description = texte(ligne, "description");
    r.montant = ValeurLigne::decimal(ligne, QStringLiteral("montant"), 0.0);
    r.modePaiement = texte(ligne, "modePaiement");
    r.nomRemettantOuBeneficiaire = texte(ligne, "nomRemettantOuBeneficiaire");
    r.telephone = texte(ligne, "telephone");
    r.numeroPiece = texte(ligne, "numeroPiece");
    r.observations = texte(ligne, "observations");
    // A row without a status reads as a draft, so its amount stays out of the totals until a
    // validation is recorded.
    r.statut = texte(ligne, "statut", brouillon);
    r.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    r.dateValidation = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateValidation"));
    r.dateAnnulation = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateAnnulation"));
    r.utilisateurCreationId = entier(ligne, "utilisateurCreationId");
    r.utilisateurCreationNom = texte(ligne, "utilisateurCreationNom");
    r.utilisateurValidationId = entier(ligne, "utilisateurValidationId");
    r.utilisateurValidationNom = texte(ligne, "utilisateurValidationNom");
    r.utilisateurAnnulationId = entier(ligne, "utilisateurAnnulationId");
    r.utilisateurAnnulationNom = texte(ligne, "utilisateurAnnulationNom");
    r.motifAnnulation = texte(ligne, "motifAnnulation");
    r.updatedAt = ValeurLigne::dateRequise(ligne, QStringLiteral("updatedAt"));
    return r;
}

// The identifier is left out, so the map alone doesn't tell which row it belongs to; a caller that
// updates a row has to supply it separately. Optional values are written as null, whereas texts
// are written even when empty.
QVariantMap RecuCaisse::toMap() const {
    return {
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), etablissementId},
        {QStringLiteral("caisseId"), caisseId},
        {QStringLiteral("sessionCaisseId"), ValeurLigne::ouNull(sessionCaisseId)},
        {QStringLiteral("mouvementCaisseId"), ValeurLigne::ouNull(mouvementCaisseId)},
        {QStringLiteral("reference"), reference},
        {QStringLiteral("typeRecu"), typeRecu},
        {QStringLiteral("motif"), motif},
        {QStringLiteral("description"), description},
        {QStringLiteral("montant"), montant},
        {QStringLiteral("modePaiement"), modePaiement},
        {QStringLiteral("nomRemettantOuBeneficiaire"), nomRemettantOuBeneficiaire},
        {QStringLiteral("telephone"), telephone},
        {QStringLiteral("numeroPiece"), numeroPiece},
        {QStringLiteral("observations"), observations},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
        {QStringLiteral("dateValidation"), dateOuNull(dateValidation)},
        {QStringLiteral("dateAnnulation"), dateOuNull(dateAnnulation)},
        {QStringLiteral("utilisateurCreationId"), ValeurLigne::ouNull(utilisateurCreationId)},
        {QStringLiteral("utilisateurCreationNom"), utilisateurCreationNom},
        {QStringLiteral("utilisateurValidationId"), ValeurLigne::ouNull(utilisateurValidationId)},
        {QStringLiteral("utilisateurValidationNom"), utilisateurValidationNom},
        {QStringLiteral("utilisateurAnnulationId"), ValeurLigne::ouNull(utilisateurAnnulationId)},
        {QStringLiteral("utilisateurAnnulationNom"), utilisateurAnnulationNom},
        {QStringLiteral("motifAnnulation"), motifAnnulation},
        {QStringLiteral("updatedAt"), DateIso::local(updatedAt)},
    };
}

// For a draft of 50, a validated entry of 100, a validated exit of 30 and a cancelled entry of 20,
// the result is four receipts, one draft, 100 in, 30 out and a net of 70. An empty list gives
// zeros.
ResumeRecusCaisse ResumeRecusCaisse::depuis(const QList<RecuCaisse>& recus) {
    ResumeRecusCaisse r;
    for (const RecuCaisse& recu : recus) {
        ++r.nombreRecus;
        if (recu.estBrouillon())
            ++r.nombreBrouillons;
        // Drafts and cancelled receipts are already in the count above but must not reach the
        // totals, so this test has to stay after the increments.
        if (!recu.estValide())
            continue;
        // Both directions are tested by name, so a validated receipt of any other type adds to
        // neither total.
        if (recu.estEntree())
            r.totalEntrees += recu.montant;
        else if (recu.estSortie())
            r.totalSorties += recu.montant;
    }
    // Amounts are summed unsigned per direction and the exits subtracted once here, so the net can
    // be negative.
    r.soldeNet = r.totalEntrees - r.totalSorties;
    return r;
}

} // namespace zelvan
