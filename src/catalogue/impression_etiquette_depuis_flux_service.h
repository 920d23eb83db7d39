#pragma once

#include "catalogue/configuration_etiquette_produit.h"
#include "catalogue/ligne_etiquette_depuis_document.h"
#include "catalogue/ligne_etiquette_produit.h"
#include "core/zelvan_exception.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace zelvan {

class CodeProduitService;
class DatabaseHelper;
class EnterpriseContextService;
class ParametresScannerService;
class PermissionAuthorizer;
class SqlRowView;
struct CodeProduit;

// The refusal of a label preparation: one user message, also its text form.
class ImpressionEtiquetteDepuisFluxException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// What the labels need of a goods receipt: whether it is validated, and per line, in the
// stored order, the product and the quantity received.
struct ReceptionPourEtiquettes {
    struct Ligne {
        qint64 produitId = 0;
        double quantiteRecue = 0;
    };
    bool valide = false;
    QList<Ligne> lignes;
};

// Turns what came in (a recorded purchase, a validated goods receipt, one product) into
// proposed label lines, and links a code to a product that has none on behalf of the label
// selection. Reads only: the two code operations write through the product-code service, in
// its own transaction.
//
// Threads: every operation reads the database and runs on the worker.
class ImpressionEtiquetteDepuisFluxService {
public:
    // The receipt as its own service reads it (its right, its context, its line order);
    // none when it is not found.
    using LecteurReception = std::function<std::optional<ReceptionPourEtiquettes>(qint64 receptionId)>;

    ImpressionEtiquetteDepuisFluxService(DatabaseHelper& database, EnterpriseContextService& contexte,
                                         PermissionAuthorizer& autorisations,
                                         ParametresScannerService& parametresScanner,
                                         CodeProduitService& codes, LecteurReception lecteurReception);

    // "codes_produits.imprimer". One line per purchase line of quantity above 0, in line order.
    QList<LigneEtiquetteDepuisDocument> preparerDepuisAchat(qint64 achatId);
    // "codes_produits.imprimer". One line per received line of a validated receipt; a line
    // whose product is gone is dropped, an inactive product stops the whole preparation.
    QList<LigneEtiquetteDepuisDocument> preparerDepuisReception(qint64 receptionId);
    // "codes_produits.voir". The product read again and its chosen code.
    LigneEtiquetteDepuisDocument preparerLigneDocument(const Produit& produit, double quantiteSource);
    // The whole number of labels for a document quantity: itself from 1 to 10 000, else 1.
    static int proposerQuantite(double quantite);
    // "codes_produits.imprimer". The configuration the label pages start from for these
    // lines: the default medium and size of the scanner settings, the price shown only to
    // holders of "codes_produits.imprimer_prix".
    ConfigurationEtiquetteProduit preparerConfiguration(const QList<LigneEtiquetteProduit>& lignes);
    // The code as the product's principal code (the product-code service checks its right,
    // the code and that no other product holds it).
    CodeProduit associerCode(const QString& code, const Produit& produit, const QString& source,
                             const QString& typeCode);
    // "codes_produits.generer" and "codes_produits.creer". A new internal code, principal.
    CodeProduit genererEtAssocierCodeInterne(const Produit& produit);

private:
    QList<LigneEtiquetteDepuisDocument> preparerProduits(const QList<std::pair<Produit, double>>& lignes);
    std::optional<Produit> relireProduit(qint64 id);

    DatabaseHelper& m_database;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    ParametresScannerService& m_parametresScanner;
    CodeProduitService& m_codes;
    LecteurReception m_lecteurReception;
};

} // namespace zelvan
