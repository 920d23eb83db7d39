#pragma once

#include "catalogue/code_produit.h"
#include "catalogue/compteur_utilisations_codes.h"
#include "catalogue/produit.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class ParametresScannerService;
class PermissionAuthorizer;
class UtilisateurConnecte;
struct EnterpriseContext;

// The codes of the products of the active enterprise and establishment: the scan lookup,
// the list of a product's codes, association, internal codes, deactivation and the change
// of primary code. Each change is one transaction with its "productCode" outbox event.
// The static members are the rules every part that reads, stores or prints a code applies.
class CodeProduitService {
public:
    // `utilisateur` gives the signed-in user recorded as a new code's creator; `horloge` the
    // moment of a change and of a use.
    CodeProduitService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                       OutboxWriter& outbox, ParametresScannerService& parametresScanner,
                       EnterpriseContextService& contexte, const UtilisateurConnecte& utilisateur,
                       Horloge& horloge);
    ~CodeProduitService();

    // "codes_produits.voir". The product of the active code with this type-less normalised
    // form, primary code first; an inactive product is found too. The use is counted off
    // the scan path (see CompteurUtilisationsCodes).
    std::optional<Produit> rechercherProduitParCode(const QString& code);
    // "codes_produits.voir", and "codes_produits.voir_historique" with the inactive codes.
    // Primary first, active first, newest first.
    QList<CodeProduit> recupererCodesProduit(qint64 produitId, bool inclureInactifs = true);
    // "codes_produits.creer"; the association in its own transaction.
    CodeProduit associerCodeProduit(const QString& code, qint64 produitId, const QString& typeCode,
                                    bool estPrincipal = false,
                                    const QString& source = QStringLiteral("MANUEL"));
    // Inside the caller's transaction, no permission check: validates the code for its type,
    // refuses a code that any row of another product holds, updates this product's row of
    // the code (reactivating it) or inserts one, makes it primary when asked (the current
    // primary code stays primary when associated again), copies a primary code into
    // `codeBarres` and enqueues the event.
    CodeProduit associerCodeProduitDansTransaction(DatabaseExecutor& transaction, const QString& code,
                                                   qint64 produitId, const QString& typeCode,
                                                   const QString& source, bool estPrincipal);
    // "codes_produits.generer"; the stored prefix without its final hyphen.
    QString genererCodeInterne();
    // "codes_produits.generer"; the prefix (2 to 12 of A-Z, 0-9, "_", "-" once normalised),
    // a hyphen and 32 upper-case hexadecimal digits of a random UUID. Writes no code row.
    QString genererCodeInterneDansTransaction(DatabaseExecutor& executor,
                                              const QString& prefixe = QStringLiteral("ZSP"));
    // "codes_produits.desactiver"; refuses the primary code.
    void desactiverCode(qint64 codeId);
    // "codes_produits.modifier"; refuses an inactive code.
    void definirCodePrincipal(qint64 codeId);
    // No permission. True when an active row holds the type-less normalised code and
    // belongs to another product than `produitId` (any product when none is given).
    bool verifierDoublon(const QString& code, std::optional<qint64> produitId = std::nullopt);

    // The clock of the lookups, which the scan sessions built over this service stamp their
    // results with.
    Horloge& horloge() const { return m_horloge; }

    // Writes the queued use counts now (shutdown, tests).
    void ecrireUtilisationsEnAttente() { m_utilisations.ecrire(); }

    // The eight type codes and the five sources, in their documented order.
    static const QStringList& typesCode();
    static const QStringList& sources();

    // Trims, drops one leading symbology identifier ("]d2", "]C1", "]Q3") and every
    // control character; for "QR" trims again and keeps case and inner spaces, otherwise
    // drops every white space and upper-cases.
    static QString normaliserCode(const QString& code, const std::optional<QString>& typeCode = std::nullopt);
    // One of the eight type codes, from the type-less normalised form. Never fails.
    static QString detecterTypeCode(const QString& code);
    // Throws CodeProduitException when the code is not acceptable for the type.
    static void validerCode(const QString& code, const QString& typeCode);
    // Exactly 13 ASCII digits whose last one is the GS1 check digit of the others.
    static bool verifierCleEan13(const QString& code);
    // The check digit of exactly twelve ASCII digits; throws CodeProduitException otherwise.
    static int calculerCleEan13(const QString& douzeChiffres);

private:
    CodeProduit codeDansContexte(DatabaseExecutor& transaction, qint64 codeId);
    void enqueue(DatabaseExecutor& transaction, const EnterpriseContext& contexte, qint64 codeId,
                 bool creation);
    static QString prefixeValide(const QString& prefixe);

    DatabaseHelper& m_db;
    PermissionAuthorizer& m_authorizer;
    OutboxWriter& m_outbox;
    ParametresScannerService& m_parametres;
    EnterpriseContextService& m_contexte;
    const UtilisateurConnecte& m_utilisateur;
    Horloge& m_horloge;
    CompteurUtilisationsCodes m_utilisations;

    // All ASCII digits, at least two, the last being the GS1 check digit of the others.
    static bool verifierCleEan(const QString& code);
};

} // namespace zelvan
