#pragma once

#include "core/l10n/type_document_client.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace zelvan {

// The header of a customer document, one field per column of `documents_clients`. The
// customer's and the products' details are copies taken when the document was made.
struct DocumentClient {
    std::optional<qint64> id;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    std::optional<qint64> clientId;
    QString clientNomHistorique;
    QString clientTelephoneHistorique;
    QString clientEmailHistorique;
    QString clientAdresseHistorique;
    TypeDocumentClient type = TypeDocumentClient::facture;
    QString reference;
    QDateTime dateDocument;
    QString statut = brouillon();
    QString devise = QStringLiteral("FCFA");
    double sousTotal = 0.0;
    double remise = 0.0;
    double taxe = 0.0;
    double total = 0.0;
    double montantPaye = 0.0;
    double resteDu = 0.0;
    std::optional<QDateTime> validiteJusquAu;
    std::optional<QDateTime> dateLivraisonPrevue;
    std::optional<qint64> venteGroupeId;
    std::optional<qint64> creanceClientId;
    std::optional<qint64> documentOrigineId;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    QString notes;
    QString conditions;
    std::optional<QDateTime> dateAnnulation;
    std::optional<qint64> utilisateurAnnulationId;
    QString motifAnnulation;
    QDateTime createdAt;
    QDateTime updatedAt;

    bool estBrouillon() const { return statut == brouillon(); }
    bool estAnnule() const { return statut == annule(); }

    static QString brouillon() { return QStringLiteral("BROUILLON"); }
    static QString valide() { return QStringLiteral("VALIDE"); }
    static QString annule() { return QStringLiteral("ANNULE"); }

    static DocumentClient fromMap(const QVariantMap& ligne);
    // Every column but `id`; the texts trimmed, the dates as ISO-8601 text.
    QVariantMap toMap() const;
};

// One line of a document, with the product's copies.
struct DocumentClientLigne {
    std::optional<qint64> id;
    qint64 documentClientId = 0;
    std::optional<qint64> produitId;
    QString produitNomHistorique;
    QString codeProduitHistorique;
    QString uniteHistorique;
    double quantite = 0.0;
    double quantiteLivree = 0.0;
    std::optional<qint64> quantiteX2;
    std::optional<qint64> quantiteLivreeX2;
    double prixUnitaire = 0.0;
    double remise = 0.0;
    double taxe = 0.0;
    double totalLigne = 0.0;
    int ordre = 0;

    static DocumentClientLigne fromMap(const QVariantMap& ligne);
    // The columns but `id`; the half-unit twins follow the quantities (see `jumeauX2`).
    QVariantMap toMap() const;
    // A quantity in half units, only when twice it is whole (within 0.000001): every reader
    // takes the twin as the quantity, so a rounded one (1.3 kept as 3) would read as 1.5.
    static std::optional<qint64> jumeauX2(double quantite);
};

// A payment recorded on a document (a deposit: type "ACOMPTE", reference "ACP-…").
struct PaiementDocumentClient {
    std::optional<qint64> id;
    qint64 documentClientId = 0;
    QString reference;
    QString type;
    double montant = 0.0;
    QString modePaiement;
    QString objet;
    double soldeAvant = 0.0;
    double soldeApres = 0.0;
    QDateTime datePaiement;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
    QString notes;
    QDateTime createdAt;

    static QString typeAcompte() { return QStringLiteral("ACOMPTE"); }

    static PaiementDocumentClient fromMap(const QVariantMap& ligne);
    QVariantMap toMap() const;
};

// One document as its pages and its printed forms read it: the header, its lines by
// position and its payments by date.
struct DocumentClientComplet {
    DocumentClient document;
    QList<DocumentClientLigne> lignes;
    QList<PaiementDocumentClient> paiements;
};

} // namespace zelvan
