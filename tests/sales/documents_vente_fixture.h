/*
 * Sets up the ground that tests of sale documents stand on and gives them short ways to write and
 * read a sale. Rows go in through raw SQL, past the sales service, so totals, profits and
 * remainders are whatever the helpers compute. A test calls vente() first, hands its id to ligne()
 * and, for a sale on credit, to creance(), then reads the result back through VenteService with
 * entete() and lignes(). The product inserted by the constructor is shared by the lines.
 */
#pragma once

#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/services_core.h"
#include "printing/services_impression.h"
#include "sales/document_vente_actions_service.h"
#include "sales/document_vente_service.h"
#include "sales/document_vente_ticket_data_service.h"
#include "sales/services_documents_vente.h"
#include "sales/services_ventes.h"
#include "sales/vente_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace zelvan::test {

// The shared services over a fresh database whose enterprise 1 is "Boutique Awa" (no
// identity texts, currency "FCFA"), a signed-in user "Awa Test" holding the printing and
// customer codes, and rows of sales, lines, customers and receivables written as a recorded
// sale leaves them.
class DocumentsVenteTest : public ::testing::Test {
protected:
    DocumentsVenteTest() : racine(services.racine()) {
        racine.core().reglages().languageNotifier().setValue(QStringLiteral("fr"));
        connecter(droits());
        db().execute(QStringLiteral(
            "UPDATE entreprises SET nomCommercial = 'Boutique Awa', raisonSociale = 'Awa SARL', "
            "devise = 'FCFA', niu = '', rccm = '', logoPath = '' WHERE id = 1"));
        db().execute(QStringLiteral(
            "UPDATE etablissements SET nom = '', adresse = '', telephone = '', email = '' WHERE id = 1"));
        // Loads the context once both UPDATEs are done, so it reads the name, currency and emptied
        // texts rather than the earlier values.
        racine.core().contexte().charger();
        // Stock is held twice, in units and in halves: 10 and 20 describe the same quantity and
        // have to change together.
        produitId = db().rawInsert(QStringLiteral(
            "INSERT INTO produits (nom, categorie, prixAchat, prixVente, stock, suiviLots, syncId, "
            "entrepriseId, etablissementId, stockX2) VALUES ('Riz', 'Epicerie', 500, 1000, 10, 0, "
            "'p-documents', 1, 1, 20)"));
    }
    // The body runs before the members are destroyed, so the session is cleared while the services
    // still exist.
    ~DocumentsVenteTest() override { racine.securite().session().setValue(std::nullopt); }

    static QStringList droits() {
        return {QStringLiteral("impression.utiliser"), QStringLiteral("impression.reimprimer"),
                QStringLiteral("clients.voir"), QStringLiteral("parametres.modifier"),
                QStringLiteral("impression.configurer")};
    }
    // Replaces the whole session, so a test can change rights midway. Pending events are processed
    // before returning, which lets queued reactions to the new session run first.
    void connecter(const QStringList& codes) {
        racine.securite().session().setValue(sessionDeTest(1, {1}, codes));
        QCoreApplication::processEvents();
    }
    DatabaseConnection& db() { return services.db(); }
    AppSettingsService& reglages() { return racine.core().reglages(); }
    DocumentVenteTicketDataService& donnees() { return racine.documentsVente().donnees(); }
    DocumentVenteActionsService& actions() { return racine.documentsVente().actions(); }
    VenteService& ventes() { return racine.ventes().ventes(); }

    qint64 client(const QString& nom, const QVariant& telephone = QVariant()) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO clients (nom, telephone, syncId, dateCreation, "
                           "entrepriseId, etablissementId) VALUES (?, ?, ?, ?, 1, 1)"),
            {nom, telephone, QStringLiteral("c-") + nom, QStringLiteral("2026-03-01T08:00:00.000")});
    }
    // The amount is taken as given and not summed from lines, so the caller keeps the two in
    // agreement. Cost is 0, hence the profit equals the amount. Without a clientId a null QVariant
    // is bound, which stores NULL.
    qint64 vente(const QString& reference, double montant, const QVariant& mode = QStringLiteral("ESPECES"),
                 std::optional<qint64> clientId = std::nullopt, const QVariant& clientNom = QVariant(),
                 const QString& statut = QStringLiteral("VALIDE")) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, nombreArticles, "
                "clientId, clientNom, modePaiement, reference, statut, entrepriseId, etablissementId, "
                "nombreArticlesX2) VALUES ('2026-03-07T09:05:42.000', ?, 0, ?, 1, ?, ?, ?, ?, ?, 1, 1, 2)"),
            {montant, montant, clientId ? QVariant(*clientId) : QVariant(), clientNom, mode, reference,
             statut});
    }
    // Takes the quantity in halves. With quantiteX2 = 3 and prix = 1000, quantite is rounded up to
    // (3 + 1) / 2 = 2 while sousTotal stays exact at 1000 * 3 / 2.0 = 1500.
    void ligne(qint64 venteId, const QString& nom, qint64 quantiteX2, double prix) {
        db().rawInsert(
            QStringLiteral("INSERT INTO details_ventes (venteId, produitId, nomProduit, quantite, "
                           "prixAchatUnitaire, prixVenteUnitaire, sousTotal, beneficeLigne, quantiteX2) "
                           "VALUES (?, ?, ?, ?, 0, ?, ?, 0, ?)"),
            {venteId, produitId, nom, (quantiteX2 + 1) / 2, prix, prix * quantiteX2 / 2.0, quantiteX2});
    }
    // The remainder is derived: 2500 with 1000 paid leaves 1500. The status stays OUVERTE even
    // when that reaches 0, and the reference comes from the sale's id, so a second receivable on
    // one sale would repeat it.
    void creance(qint64 venteId, qint64 clientId, double montantInitial, double paye = 0,
                 const QString& utilisateurNom = QString()) {
        db().rawInsert(
            QStringLiteral(
                "INSERT INTO creances_clients (reference, venteGroupeId, clientId, montantInitial, "
                "montantPaye, resteDu, statut, dateCreation, utilisateurNom, entrepriseId, "
                "etablissementId) VALUES (?, ?, ?, ?, ?, ?, 'OUVERTE', "
                "'2026-03-07T09:05:42.000', ?, 1, 1)"),
            {QStringLiteral("CRE-%1").arg(venteId), venteId, clientId, montantInitial, paye,
             montantInitial - paye, utilisateurNom});
    }
    // The id must belong to an existing sale, since the result is unwrapped without a check.
    VenteGroupe entete(qint64 venteId) { return ventes().recupererVente(venteId).value(); }
    QList<DetailVente> lignes(qint64 venteId) { return ventes().recupererDetailsVente(venteId); }

    // Declared before racine, which is a reference obtained from it in the constructor's
    // initialiser list.
    ServicesDeTest services;
    ApplicationServices& racine;
    qint64 produitId = 0;
};

} // namespace zelvan::test
