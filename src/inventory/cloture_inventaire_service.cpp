/*
 * Reviews a draft inventory line by line, then has it validated. preparerCloture looks the draft
 * up within the active enterprise and establishment, so one of another pair reads as not found,
 * and builds the anomalies and figures in a single pass over its lines. relireSiModifie spares
 * that pass while the modification stamp is unchanged. confirmerCloture does not consult the
 * review: it hands over to InventaireService and, after a failed transaction, asks dejaValide
 * whether the commit went through.
 */
#include "inventory/cloture_inventaire_service.h"

#include "core/database_connection.h"
#include "core/database_exception.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "inventory/inventaire.h"
#include "inventory/inventaire_exception.h"
#include "inventory/inventaire_service.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace zelvan {

namespace {

// Gaps up to this size count as zero, both between count and stock and between count and lots.
// Doubles leave such residues: 0.3 - 0.1 is not exactly 0.2.
constexpr double tolerance = 0.000001;

// Every line with what the review needs of its product and of the product's lots, in one
// statement. The lots are summed only for the tracked products of the active pair.
const QString& requeteLignes() {
    // The LEFT JOIN keeps a line whose product is missing from the active pair, with p.id null, so
    // that it can be reported instead of vanishing. preparerCloture reads the columns by position,
    // 0 to 10, and binds the pair three times before the inventory id: a change of order here must
    // be made there too.
    static const QString sql = QStringLiteral(
        "SELECT d.id, d.produitId, d.produitNom, d.stockTheorique, d.stockPhysique, "
        "p.id AS produitExiste, p.prixAchat AS coutUnitaire, p.suiviLots, p.actif, "
        "CASE WHEN p.suiviLots = 1 THEN (SELECT COUNT(*) FROM lots l WHERE l.produitId = d.produitId "
        "AND l.entrepriseId = ? AND l.etablissementId = ?) ELSE 0 END AS nombreLots, "
        "CASE WHEN p.suiviLots = 1 THEN (SELECT COALESCE(SUM(l.quantiteDisponible), 0) FROM lots l "
        "WHERE l.produitId = d.produitId AND l.entrepriseId = ? AND l.etablissementId = ?) ELSE 0 END "
        "AS quantiteLots "
        "FROM details_inventaire d "
        "LEFT JOIN produits p ON p.id = d.produitId AND p.entrepriseId = ? AND p.etablissementId = ? "
        "WHERE d.inventaireId = ? ORDER BY d.produitNom COLLATE NOCASE, d.id");
    return sql;
}

// A value that is no number (a text received from elsewhere) reads as NaN, so that the
// checks below mark it instead of taking it for 0.
std::optional<double> decimal(const SqlRowView& l, int colonne) {
    // Null stays apart from 0 and from NaN: a null count is a line not counted yet, 0 is a valid
    // count, and NaN is reported as invalid.
    const QVariant v = l.value(colonne);
    if (v.isNull())
        return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : std::numeric_limits<double>::quiet_NaN();
}

QString avec(const char* avant, const QString& nom, const char* apres) {
    return QString::fromUtf8(avant) + nom + QString::fromUtf8(apres);
}

} // namespace

ClotureInventaireService::ClotureInventaireService(Collaborateurs collaborateurs) : m_(collaborateurs) {}

// Goes with a warning, whereas messageLotsAbsents goes with a blocking anomaly.
QString ClotureInventaireService::messageLotsARepartir(const QString& nom) {
    return avec("L’écart de ", nom, " sera réparti sur ses lots par ordre de péremption.");
}

QString ClotureInventaireService::messageLotsAbsents(const QString& nom) {
    return nom +
           QStringLiteral(" est suivi par lots mais n’a aucun lot : enregistrez un lot avant de valider.");
}

// Throws when the inventory is not found or is no longer a draft. What is wrong with single lines
// is not thrown but listed in `anomalies`, so the caller must check contientErreursBloquantes.
ClotureInventaire ClotureInventaireService::preparerCloture(qint64 inventaireId) {
    m_.autorisations.exiger(PermissionsApplication::inventairesVoir);
    const auto connexion = m_.database.database();
    const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(*connexion);
    const auto ligneInventaire = connexion->firstRow(
        QStringLiteral("SELECT * FROM inventaires WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
                       "LIMIT 1"),
        {inventaireId, entrepriseId, etablissementId});
    if (!ligneInventaire)
        throw InventaireException(QStringLiteral("L’inventaire est introuvable."));
    const Inventaire inventaire = Inventaire::fromMap(*ligneInventaire);
    if (!inventaire.estBrouillon())
        throw InventaireException(QStringLiteral("Cet inventaire est déjà validé ou n’est plus modifiable."));

    ClotureInventaire c;
    c.inventaireId = inventaireId;
    c.reference = inventaire.reference;
    c.dateInventaire = inventaire.dateInventaire;
    // Kept as the stored text, because relireSiModifie compares text with text. It is read before
    // the lines: if the draft changes in between, the older stamp leads to a new review.
    c.dateModification = ligneInventaire->value(QStringLiteral("dateModification")).toString();
    // Both rights are needed, since a value divided by its difference gives the purchase price
    // back. Without them the cost below is 0: the values stay at 0 while the line counts remain
    // exact.
    c.valeursVisibles = m_.autorisations.peut(PermissionsApplication::financesValeurStock) &&
                        m_.autorisations.peut(PermissionsApplication::financesPrixAchat);

    QSet<qint64> produitsVus;
    connexion->rawQueryEach(
        requeteLignes(),
        {entrepriseId, etablissementId, entrepriseId, etablissementId, entrepriseId, etablissementId,
         inventaireId},
        [&](const SqlRowView& l) {
            // A null id becomes 0, the mark that the first check reports as an invalid line.
            const qint64 id = l.isNull(0) ? 0 : l.integer(0);
            const qint64 produitId = l.isNull(1) ? 0 : l.integer(1);
            const QString nom = l.isNull(2) ? QStringLiteral("Produit inconnu") : l.text(2);
            const std::optional<double> theorique = decimal(l, 3);
            const std::optional<double> physique = decimal(l, 4);
            const bool produitExiste = !l.isNull(5);
            const double cout = c.valeursVisibles && !l.isNull(6) ? l.real(6) : 0;
            const bool suiviLots = !l.isNull(7) && l.integer(7) == 1;
            // Null passes for active, so a product that was not found is not reported as inactive
            // as well.
            const bool actif = l.isNull(8) || l.integer(8) == 1;
            const qint64 nombreLots = l.integer(9);
            const double quantiteLots = l.real(10);

            LigneClotureInventaire ligne;
            ligne.produitId = produitId;
            ligne.produitNom = nom;
            ligne.stockTheorique = theorique.value_or(0);
            ligne.stockPhysique = physique;
            ligne.suiviLots = suiviLots;
            bool marquee = false;
            // May run several times for one line: each anomaly joins the list, but the line keeps
            // the first message, so the order of the checks decides which one it shows. A warning
            // marks the line too.
            const auto anomalie = [&](const QString& code, const QString& message, bool bloquante = true) {
                AnomalieClotureInventaire a;
                a.gravite = bloquante ? GraviteAnomalieClotureInventaire::bloquante
                                      : GraviteAnomalieClotureInventaire::avertissement;
                a.code = code;
                a.message = message;
                if (produitId != 0)
                    a.produitId = produitId;
                c.anomalies.append(a);
                if (!ligne.message)
                    ligne.message = message;
                marquee = true;
            };

            if (id == 0 || produitId == 0)
                anomalie(AnomalieClotureInventaire::codeLigneInvalide(),
                         avec("La ligne ", nom, " est invalide."));
            if (!produitExiste)
                anomalie(AnomalieClotureInventaire::codeProduitIntrouvable(),
                         avec("Le produit ", nom, " est introuvable."));
            // Only the second and later lines of a product are marked, not the first. An id of 0
            // is left out, having been reported above.
            if (produitId != 0 && produitsVus.contains(produitId))
                anomalie(AnomalieClotureInventaire::codeDetailDuplique(),
                         avec("Le produit ", nom, " est présent plusieurs fois."));
            produitsVus.insert(produitId);
            if (!theorique || !std::isfinite(*theorique))
                anomalie(AnomalieClotureInventaire::codeTheoriqueInvalide(),
                         avec("Le stock théorique de ", nom, " est invalide."));
            if (physique && (!std::isfinite(*physique) || *physique < 0))
                anomalie(AnomalieClotureInventaire::codePhysiqueInvalide(),
                         avec("Le comptage physique de ", nom, " est invalide."));
            if (!actif)
                anomalie(AnomalieClotureInventaire::codeProduitInactif(),
                         avec("Le produit ", nom, " est inactif."), false);
            // The validation spreads a counted difference over the lots itself; it refuses only
            // a product that has none to spread it over.
            if (suiviLots && physique && std::isfinite(*physique) &&
                std::fabs(*physique - quantiteLots) > tolerance) {
                // A count of 7 against lots totalling 10 is a warning when lots exist. A count of
                // 5 with no lot blocks, while a count of 0 with no lot never gets here, as both
                // sides are 0.
                if (nombreLots == 0)
                    anomalie(AnomalieClotureInventaire::codeLotsIncoherents(), messageLotsAbsents(nom));
                else
                    anomalie(AnomalieClotureInventaire::codeLotsIncoherents(), messageLotsARepartir(nom),
                             false);
            }

            // A difference from a stock or a count that is no finite number would only spread
            // infinities through the figures.
            if (physique && theorique && std::isfinite(*physique) && std::isfinite(*theorique))
                ligne.ecart = *physique - *theorique;
            const double ecart = ligne.ecart.value_or(0);
            ligne.valeurEcart = ecart * cout;
            // Tested first, so a marked line enters neither the three status counts nor the
            // values, even for a warning. Those counts may thus add up to less than
            // lignesComptees.
            if (marquee) {
                ligne.statut = StatutLigneClotureInventaire::anomalie;
            } else if (!ligne.ecart) {
                // Only a missing count leads here: an invalid stock or count has already marked
                // the line.
                ligne.statut = StatutLigneClotureInventaire::nonComptee;
            } else if (std::fabs(ecart) <= tolerance) {
                ligne.statut = StatutLigneClotureInventaire::conforme;
                ++c.conformes;
            } else if (ecart > tolerance) {
                ligne.statut = StatutLigneClotureInventaire::excedent;
                ++c.excedents;
                // At a cost of 5, a stock of 10 counted as 12 adds 10 here; counted as 7, it adds
                // 15 to valeurManquants, which is kept positive.
                c.valeurExcedents += ecart * cout;
            } else {
                ligne.statut = StatutLigneClotureInventaire::manquant;
                ++c.manquants;
                c.valeurManquants += std::fabs(ecart * cout);
            }
            if (physique)
                ++c.lignesComptees;
            c.lignes.append(std::move(ligne));
        });
    c.totalLignes = c.lignes.size();
    c.lignesNonComptees = c.totalLignes - c.lignesComptees;
    // Shortages are held as positive amounts, hence the subtraction: 10 of excess and 15 of
    // shortage give -5.
    c.valeurNette = c.valeurExcedents - c.valeurManquants;
    return c;
}

// None means that the review the caller holds still matches the stored stamp. Otherwise a new
// review is returned, or preparerCloture throws.
std::optional<ClotureInventaire> ClotureInventaireService::relireSiModifie(qint64 inventaireId,
                                                                           const QString& dateModification) {
    m_.autorisations.exiger(PermissionsApplication::inventairesVoir);
    const auto connexion = m_.database.database();
    const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(*connexion);
    // The status is part of the condition, so a validated inventory gives no row even if its stamp
    // is the same.
    const auto stockee = connexion->scalar(
        QStringLiteral("SELECT dateModification FROM inventaires WHERE id = ? AND entrepriseId = ? AND "
                       "etablissementId = ? AND statut = 'brouillon' LIMIT 1"),
        {inventaireId, entrepriseId, etablissementId});
    if (stockee && stockee->toString() == dateModification)
        return std::nullopt;
    // Gone, validated elsewhere or changed: the full review says which.
    return preparerCloture(inventaireId);
}

// An inventory that is not found gives false, as one with another status does.
bool ClotureInventaireService::dejaValide(qint64 inventaireId) {
    const auto connexion = m_.database.database();
    const auto [entrepriseId, etablissementId] = m_.contexte.exigerIdsAvecExecutor(*connexion);
    const auto statut = connexion->scalar(QStringLiteral("SELECT statut FROM inventaires WHERE id = ? AND "
                                                         "entrepriseId = ? AND etablissementId = ? LIMIT 1"),
                                          {inventaireId, entrepriseId, etablissementId});
    return statut && statut->toString() == Inventaire::statutValide();
}

// Returns normally when the validation succeeds, or when its transaction reports a failure but the
// inventory then reads as validated. In other cases the caller gets the exception first raised.
void ClotureInventaireService::confirmerCloture(qint64 inventaireId, const QString& observations,
                                                StrategieProduitsNonComptes strategie,
                                                SuiviProgression* suivi) {
    m_.autorisations.exiger(PermissionsApplication::inventairesExecuter);
    // The validation's own refusals (a draft validated elsewhere among them) are raised
    // before its commit and reach the caller as they are; only a failure of the transaction
    // itself may hide a commit that went through.
    static const QString echecTransaction = QStringLiteral("Échec de la transaction de validation : ");
    std::exception_ptr echec;
    try {
        m_.inventaires.validerInventaire(inventaireId, observations, strategie, suivi);
        return;
    } catch (const InventaireException& e) {
        // The prefix is the only thing that tells a transaction failure from a refusal here, so it
        // must match the service's wording: with another text, the exception would leave at once
        // without the stored status being read.
        if (!e.message().startsWith(echecTransaction))
            throw;
        // Held with its own type and message, to be rethrown once the status has been read outside
        // the handler.
        echec = std::current_exception();
    } catch (const DatabaseException&) {
        echec = std::current_exception();
    }
    bool valide = false;
    try {
        // If this throws too, `valide` stays false and the first failure is the one raised, not
        // this second one.
        valide = dejaValide(inventaireId);
    } catch (...) {
        // Nothing can be learnt now: the failure as it came.
    }
    if (!valide)
        std::rethrow_exception(echec);
}

} // namespace zelvan
