/*
 * Carries a receivable between a database row, held as a map of column names to values, and the
 * record the program works with. Reading goes through the shared column helpers, which decide
 * between a failure, a fallback and an empty optional; writing uses the same column names, so a
 * name changed on one side must change on the other.
 */
#include "customers/creance_client.h"

#include "core/date_iso.h"
#include "core/valeur_ligne.h"

namespace zelvan {

namespace {

// A default QVariant is null, so an absent date enters the map as a null value and not as an empty
// date text.
QVariant dateOuNull(const std::optional<QDateTime>& date) {
    return date ? QVariant(DateIso::local(*date)) : QVariant();
}

} // namespace

// Columns without a field here are ignored, so a whole "SELECT *" row can be passed as it is.
CreanceClient CreanceClient::fromMap(const QVariantMap& ligne) {
    CreanceClient c;
    c.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    c.reference = ValeurLigne::texte(ligne, QStringLiteral("reference"));
    c.venteGroupeId = ValeurLigne::entierRequis(ligne, QStringLiteral("venteGroupeId"));
    c.clientId = ValeurLigne::entierRequis(ligne, QStringLiteral("clientId"));
    c.montantInitial = ValeurLigne::decimal(ligne, QStringLiteral("montantInitial"));
    c.montantPaye = ValeurLigne::decimal(ligne, QStringLiteral("montantPaye"));
    c.resteDu = ValeurLigne::decimal(ligne, QStringLiteral("resteDu"));
    // The third argument is the status used as fallback, the same one a new record starts with.
    c.statut = ValeurLigne::texte(ligne, QStringLiteral("statut"), StatutsCreance::ouverte);
    c.dateCreation = ValeurLigne::dateRequise(ligne, QStringLiteral("dateCreation"));
    c.dateEcheance = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateEcheance"));
    c.dateDernierPaiement = ValeurLigne::dateOptionnelle(ligne, QStringLiteral("dateDernierPaiement"));
    c.observation = ValeurLigne::texte(ligne, QStringLiteral("observation"));
    c.utilisateurId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    c.utilisateurNom = ValeurLigne::texte(ligne, QStringLiteral("utilisateurNom"));
    c.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    c.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    return c;
}

// Without the id the map fits an insert, where the database assigns it;
// creerCreanceDansTransaction then puts that id on the record through copyWith.
QVariantMap CreanceClient::toMap() const {
    return {
        {QStringLiteral("reference"), reference},
        {QStringLiteral("venteGroupeId"), venteGroupeId},
        {QStringLiteral("clientId"), clientId},
        {QStringLiteral("montantInitial"), montantInitial},
        {QStringLiteral("montantPaye"), montantPaye},
        {QStringLiteral("resteDu"), resteDu},
        {QStringLiteral("statut"), statut},
        {QStringLiteral("dateCreation"), DateIso::local(dateCreation)},
        {QStringLiteral("dateEcheance"), dateOuNull(dateEcheance)},
        {QStringLiteral("dateDernierPaiement"), dateOuNull(dateDernierPaiement)},
        {QStringLiteral("observation"), observation},
        {QStringLiteral("utilisateurId"), ValeurLigne::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
    };
}

} // namespace zelvan
