/*
 * Prepares label printing from the lines of a purchase or a receipt: which products, which code
 * for each, how many copies and which default layout. Both sources end in `preparerLigneDocument`,
 * which reads the product again, picks its code and proposes a quantity. `preparerConfiguration`
 * then builds the starting layout from the scanner settings and the user's permissions. Two
 * further methods attach a given or a newly generated code to a product through the code service.
 * Failures detected here are thrown as `ImpressionEtiquetteDepuisFluxException` with a message in
 * the active language.
 */
#include "catalogue/impression_etiquette_depuis_flux_service.h"

#include "catalogue/code_produit.h"
#include "catalogue/code_produit_service.h"
#include "catalogue/parametres_scanner.h"
#include "catalogue/parametres_scanner_service.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/langue_active.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"

#include <QStringList>
#include <cmath>

namespace zelvan {

namespace {
using P = PermissionsApplication;

// The product's columns as `Produit::depuisLigne` reads them, taken from the joined table.
const QString& colonnesProduitJointes() {
    // Built once, then shared by reference. A list such as "id, nom" becomes "p.id, p.nom"; the
    // split needs exactly a comma and one space between the names.
    static const QString liste = [] {
        QStringList colonnes = Produit::colonnesLigne().split(QStringLiteral(", "));
        for (QString& c : colonnes)
            c.prepend(QStringLiteral("p."));
        return colonnes.join(QStringLiteral(", "));
    }();
    return liste;
}

// Doubles as the index of the first column after the product's: with 12 product columns at 0 to
// 11, the next one is at 12. It must split the list the same way as `colonnesProduitJointes`.
int nombreColonnesProduit() {
    static const int n = static_cast<int>(Produit::colonnesLigne().split(QStringLiteral(", ")).size());
    return n;
}

// Being `[[noreturn]]`, it lets callers dereference the optional right after the test that calls
// it.
[[noreturn]] void produitIntrouvable() {
    throw ImpressionEtiquetteDepuisFluxException(
        LangueActive::selon("Produit introuvable", "Product not found"));
}
} // namespace

ImpressionEtiquetteDepuisFluxService::ImpressionEtiquetteDepuisFluxService(
    DatabaseHelper& database, EnterpriseContextService& contexte, PermissionAuthorizer& autorisations,
    ParametresScannerService& parametresScanner, CodeProduitService& codes, LecteurReception lecteurReception)
    : m_database(database), m_contexte(contexte), m_autorisations(autorisations),
      m_parametresScanner(parametresScanner), m_codes(codes),
      m_lecteurReception(std::move(lecteurReception)) {}

// The purchase is looked up within the current company and establishment first, so an identifier
// from elsewhere fails like an unknown one. A purchase without lines gives an empty list, not an
// error.
QList<LigneEtiquetteDepuisDocument>
ImpressionEtiquetteDepuisFluxService::preparerDepuisAchat(qint64 achatId) {
    m_autorisations.exiger(P::codesProduitsImprimer);
    const auto connexion = m_database.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*connexion);
    const auto achat = connexion->rawQuery(
        QStringLiteral(
            "SELECT id FROM achats_groupes WHERE id = ? AND entrepriseId = ? AND etablissementId = ? "
            "LIMIT 1"),
        {achatId, entrepriseId, etablissementId});
    if (achat.isEmpty()) {
        throw ImpressionEtiquetteDepuisFluxException(
            LangueActive::selon("Achat introuvable.", "Purchase not found."));
    }
    // The decimal quantity, not its half-unit twin: a line of 2.5 proposes one label.
    QList<std::pair<Produit, double>> lignes;
    const int colonneQuantite = nombreColonnesProduit();
    // The rows are gathered before any is prepared, because `preparerLigneDocument` runs queries
    // of its own. `d.quantite` must stay right after the product columns, where `colonneQuantite`
    // expects it.
    connexion->rawQueryEach(
        QStringLiteral("SELECT %1, d.quantite FROM details_achats d JOIN produits p ON p.id = d.produitId "
                       "WHERE d.achatGroupeId = ? AND p.entrepriseId = ? AND p.etablissementId = ? "
                       "ORDER BY d.id ASC")
            .arg(colonnesProduitJointes()),
        {achatId, entrepriseId, etablissementId}, [&](const SqlRowView& ligne) {
            // A null quantity becomes 0, which `preparerProduits` then drops.
            const QVariant q = ligne.value(colonneQuantite);
            lignes.append({Produit::depuisLigne(ligne), q.isNull() ? 0.0 : q.toDouble()});
        });
    return preparerProduits(lignes);
}

// Two lines of the same product stay two entries. An exception on one line, for an inactive
// product for instance, abandons the whole list.
QList<LigneEtiquetteDepuisDocument>
ImpressionEtiquetteDepuisFluxService::preparerProduits(const QList<std::pair<Produit, double>>& lignes) {
    QList<LigneEtiquetteDepuisDocument> resultat;
    for (const auto& [produit, quantite] : lignes) {
        // Written as a negation so that NaN is skipped too; `quantite <= 0` would let it through.
        if (!(quantite > 0))
            continue;
        resultat << preparerLigneDocument(produit, quantite);
    }
    return resultat;
}

QList<LigneEtiquetteDepuisDocument>
ImpressionEtiquetteDepuisFluxService::preparerDepuisReception(qint64 receptionId) {
    m_autorisations.exiger(P::codesProduitsImprimer);
    // Without a reader the receipt counts as not found, with the same message as one that is not
    // validated.
    const std::optional<ReceptionPourEtiquettes> reception =
        m_lecteurReception ? m_lecteurReception(receptionId) : std::nullopt;
    if (!reception || !reception->valide) {
        throw ImpressionEtiquetteDepuisFluxException(
            LangueActive::selon("Réception validée introuvable.", "Validated receipt not found."));
    }
    QList<LigneEtiquetteDepuisDocument> resultat;
    for (const ReceptionPourEtiquettes::Ligne& l : reception->lignes) {
        if (!(l.quantiteRecue > 0))
            continue;
        // A product that can no longer be read in this establishment is skipped here, whereas
        // `preparerLigneDocument` would throw and lose the other lines. An inactive product still
        // throws there.
        const std::optional<Produit> produit = relireProduit(l.produitId);
        if (!produit)
            continue;
        resultat << preparerLigneDocument(*produit, l.quantiteRecue);
    }
    return resultat;
}

LigneEtiquetteDepuisDocument
ImpressionEtiquetteDepuisFluxService::preparerLigneDocument(const Produit& produit, double quantiteSource) {
    // This permission comes on top of the printing one that the two document methods require.
    m_autorisations.exiger(P::codesProduitsVoir);
    if (!produit.id || *produit.id <= 0)
        produitIntrouvable();
    // Only the identifier of the product received is used. The entry carries the product as stored
    // now, and one outside the current establishment is refused.
    const std::optional<Produit> relu = relireProduit(*produit.id);
    if (!relu)
        produitIntrouvable();
    if (!relu->actif) {
        throw ImpressionEtiquetteDepuisFluxException(LangueActive::selon("Le produit ", "The product ") +
                                                     relu->nom +
                                                     LangueActive::selon(" est inactif.", " is inactive."));
    }
    // Principal first, then newest: the first principal one, else the newest.
    const QList<CodeProduit> codes = m_codes.recupererCodesProduit(*relu->id, false);
    const CodeProduit* choisi = nullptr;
    // Inactive codes are passed over, even a principal one: with an inactive principal, then
    // active A and B, A is chosen. `choisi` points into `codes`, which must therefore outlive it.
    for (const CodeProduit& c : codes) {
        if (!c.actif)
            continue;
        if (c.estPrincipal) {
            choisi = &c;
            break;
        }
        if (!choisi)
            choisi = &c;
    }
    LigneEtiquetteDepuisDocument::Champs champs;
    champs.produit = *relu;
    champs.quantiteSource = quantiteSource;
    champs.quantiteProposee = proposerQuantite(quantiteSource);
    // A product without an active code is still returned, with a reason in place of a code, and
    // `selectionne` is not set for it.
    if (choisi) {
        champs.code = choisi->code;
        champs.typeCode = choisi->typeCode;
        champs.selectionne = true;
    } else {
        champs.motif = QStringLiteral("Aucun code actif");
    }
    return LigneEtiquetteDepuisDocument(std::move(champs));
}

// A whole number from 1 to 10000 is proposed as it is, anything else becomes 1: 12 gives 12, while
// 2.5, 10001 and NaN give 1. The upper bound also keeps the cast within the range of `int`.
int ImpressionEtiquetteDepuisFluxService::proposerQuantite(double quantite) {
    if (std::isfinite(quantite) && quantite > 0 && quantite <= 10000 && std::floor(quantite) == quantite)
        return static_cast<int>(quantite);
    return 1;
}

// The lines are only checked for being present; their content has no influence on the layout.
ConfigurationEtiquetteProduit
ImpressionEtiquetteDepuisFluxService::preparerConfiguration(const QList<LigneEtiquetteProduit>& lignes) {
    m_autorisations.exiger(P::codesProduitsImprimer);
    if (lignes.isEmpty()) {
        throw ImpressionEtiquetteDepuisFluxException(
            LangueActive::selon("Aucune ligne imprimable.", "No printable line."));
    }
    const ParametresScanner parametres = m_parametresScanner.charger();
    ConfigurationEtiquetteProduit::Champs c;
    // There is no `default` case, so a compiler can warn when a new kind of support is not
    // handled.
    switch (parametres.supportImpressionParDefaut) {
    case SupportImpressionParDefaut::thermique80:
        c.format = QStringLiteral("THERMIQUE_80");
        break;
    case SupportImpressionParDefaut::thermique58:
        c.format = QStringLiteral("THERMIQUE_58");
        break;
    case SupportImpressionParDefaut::a4:
        c.format = QStringLiteral("A4_3");
        break;
    }
    c.taille = parametres.tailleEtiquetteParDefaut;
    c.afficherCommerce = true;
    c.afficherNomProduit = true;
    // `peut` answers without throwing, unlike `exiger`: a user without the price permission still
    // gets a configuration, with the price hidden.
    c.afficherPrix = m_autorisations.peut(P::codesProduitsImprimerPrix);
    c.afficherCategorie = false;
    c.afficherUnite = false;
    c.afficherDate = false;
    c.positionDepart = 1;
    return ConfigurationEtiquetteProduit(std::move(c));
}

CodeProduit ImpressionEtiquetteDepuisFluxService::associerCode(const QString& code, const Produit& produit,
                                                               const QString& source,
                                                               const QString& typeCode) {
    if (!produit.id)
        produitIntrouvable();
    // The source and the type change places between this method and the service. Both are strings,
    // so a swap would still compile.
    return m_codes.associerCodeProduit(code, *produit.id, typeCode, true, source);
}

CodeProduit ImpressionEtiquetteDepuisFluxService::genererEtAssocierCodeInterne(const Produit& produit) {
    // Both permissions and the product's identifier are checked before a code is generated, so a
    // refused call generates none.
    m_autorisations.exiger(P::codesProduitsGenerer);
    m_autorisations.exiger(P::codesProduitsCreer);
    if (!produit.id)
        produitIntrouvable();
    const QString code = m_codes.genererCodeInterne();
    return m_codes.associerCodeProduit(code, *produit.id, QStringLiteral("INTERNE"), true,
                                       QStringLiteral("INTERNE"));
}

// Absent when no product has this identifier in the current company and establishment. Both are
// requested again on each call, and `LIMIT 1` means the callback runs at most once.
std::optional<Produit> ImpressionEtiquetteDepuisFluxService::relireProduit(qint64 id) {
    const auto connexion = m_database.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*connexion);
    std::optional<Produit> produit;
    connexion->rawQueryEach(QStringLiteral("SELECT %1 FROM produits WHERE id = ? AND entrepriseId = ? AND "
                                           "etablissementId = ? LIMIT 1")
                                .arg(Produit::colonnesLigne()),
                            {id, entrepriseId, etablissementId},
                            [&](const SqlRowView& ligne) { produit = Produit::depuisLigne(ligne); });
    return produit;
}

} // namespace zelvan
