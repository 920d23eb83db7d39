/*
 * Shapes a three-year financial history for a benchmark database. The volumes drive the first
 * seeding of sales and purchases; the second step then rewrites the dates and statuses of those
 * rows in place and inserts cash movements and expenses over the bare connection. It must follow
 * the seeding, and it computes each date from the row id, so it counts on ids running from 1
 * without gaps.
 */
#include "banc_finance.h"

#include "sql_brut.h"

#include <string>

namespace zelvan::mesure {

Volumes volumesFinance() {
    Volumes v;
    v.produits = 100'000;
    v.ventes = 200'000;
    v.lignesParVente = 5;
    v.achats = 20'000;
    // Zero still opens a register session; only a negative float means none.
    v.fondCaisse = 0;
    return v;
}

void semerHistoriqueFinance(BancDonnees& donnees) {
    // One sale every 473 seconds, one purchase every 4 730 and one cash movement every 3 153
    // from 1 January 2023 (the four counted types and an opening in turn), one expense a day;
    // one in fifty sales and purchases cancelled.
    sqlite3* brut = donnees.brut();
    executerBrut(brut, "BEGIN IMMEDIATE");
    // Sale 1 falls on 2023-01-01 at 08:00:00 and sale 200 000 on 2025-12-31 at 05:38:47, so the
    // step of 473 seconds just fills the three years.
    executerBrut(
        brut,
        "UPDATE ventes_groupes SET dateVente = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 08:00:00', '+' "
        "|| ((id - 1) * 473) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
        "'ANNULEE' ELSE 'VALIDE' END");
    executerBrut(
        brut,
        "UPDATE achats_groupes SET dateAchat = strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 07:00:00', '+' "
        "|| ((id - 1) * 4730) || ' seconds') || '.000000', statut = CASE WHEN id % 50 = 0 THEN "
        "'ANNULE' ELSE 'VALIDE' END");
    // Row i = 3, for example, is an 'ajustement_negatif' of 103 at 11:07:39 on the first day.
    const std::string mouvements =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) INSERT INTO "
        "mouvements_caisse (caisseId, dateMouvement, type, montant, soldeApres, reference, entrepriseId, "
        "etablissementId) SELECT " +
        std::to_string(donnees.caisseId()) +
        ", strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 08:30:00', '+' || (i * 3153) || ' seconds') || "
        "'.000', CASE i % 5 WHEN 0 THEN 'entree' WHEN 1 THEN 'ajustement_positif' WHEN 2 THEN 'sortie' "
        "WHEN 3 THEN 'ajustement_negatif' ELSE 'ouverture' END, 100 + i % 900, 0, 'MVT-BANC-' || i, " +
        std::to_string(donnees.entrepriseId()) + ", " + std::to_string(donnees.etablissementId()) + " FROM n";
    executerBrut(brut, mouvements.c_str());
    // i stops at 1094, which gives 1 095 days; every tenth expense, from the first, stays a draft.
    const std::string depenses =
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 1094) INSERT INTO "
        "depenses (reference, categorie, montant, description, date_depense, entreprise_id, "
        "etablissement_id, statut, date_creation) SELECT 'DEP-BANC-' || i, 'Loyer', 1000 + i, 'loyer', "
        "strftime('%Y-%m-%dT%H:%M:%S', '2023-01-01 10:00:00', '+' || i || ' days') || '.000', " +
        std::to_string(donnees.entrepriseId()) + ", " + std::to_string(donnees.etablissementId()) +
        ", CASE WHEN i % 10 = 0 THEN 'brouillon' ELSE 'validee' END, '2023-01-01T10:00:00.000' FROM n";
    executerBrut(brut, depenses.c_str());
    executerBrut(brut, "COMMIT");
    // Run last, so that the planner's statistics describe the rewritten dates and the added rows.
    executerBrut(brut, "ANALYZE");
}

} // namespace zelvan::mesure
