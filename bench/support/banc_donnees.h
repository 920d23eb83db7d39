#pragma once

#include "core/database_helper.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

struct sqlite3;

namespace zelvan {

class ApplicationServices;

namespace mesure {

// What the database of a benchmark holds. Rows are written with bare prepared statements
// in one transaction, into a file whose schema the program made.
struct Volumes {
    int produits = 0;
    // Lots per product, for products that follow lots (every product when non-zero).
    int lotsParProduit = 0;
    int ventes = 0;
    int lignesParVente = 1;
    // Each line also gets its legacy row in `ventes` and its stock movement (the file
    // grows by half).
    bool lignesHistoriques = false;
    int achats = 0;
    int lignesParAchat = 1;
    // An open register session with this float (none when negative).
    double fondCaisse = -1;
    // Closed register sessions before it, one a day back from 2026-03-04.
    int sessionsCaisseCloturees = 0;
    // Stock movements of their own (adjustments and purchases), beside those of the sales.
    int mouvementsStock = 0;
    // Customers of the context ("Awa Diallo 1", "Moussa Ngo 2"...).
    int clients = 0;
    // Every seeded sale names a customer: the first `ventesPremierClient` the first customer,
    // the others the rest in turn; one sale in twenty is cancelled. Needs customers.
    bool ventesClientes = false;
    int ventesPremierClient = 0;
    // Receivables, one per seeded sale from the first (at most `ventes`), of the five
    // statuses in turn; one in five carries a due date, half of them past.
    int creances = 0;
    // Payments of 100 spread over the partly paid and settled receivables.
    int paiementsCreances = 0;
    // Customer documents of the context, the eight types and three statuses in turn, each of
    // `lignesParDocument` lines and naming the customers in turn. Needs customers.
    int documentsClients = 0;
    int lignesParDocument = 5;
    // Supplier debts, each on a seeded purchase of its own (the first ones: needs as many
    // purchases), of `fournisseurs` suppliers in turn, with its validated bill and one to
    // three payments of 1 000; one debt in three is past due, one in three due later.
    int dettesFournisseurs = 0;
    int fournisseurs = 20;
    // Settlement vouchers of those debts: one validated voucher per seeded payment, then
    // drafts for the rest. Needs debts.
    int reglementsFournisseurs = 0;
    // "local", "hybride" or "online": the synchronisation mode of the context.
    QString modeSynchronisation = QStringLiteral("local");
};

// A data folder of its own, the program's composition root over it (the sound and the
// camera are doubles), a signed-in session, and a second, bare connection to the same file
// for the baselines.
class BancDonnees {
public:
    explicit BancDonnees(const Volumes& volumes);
    ~BancDonnees();
    BancDonnees(const BancDonnees&) = delete;
    BancDonnees& operator=(const BancDonnees&) = delete;

    ApplicationServices& services() { return *m_services; }
    DatabaseConnection& db();
    // Opened with the program's settings: foreign keys, write-ahead log, full synchronisation.
    sqlite3* brut() const { return m_brut; }
    QString cheminBase() const { return m_chemin; }

    qint64 entrepriseId() const { return m_entrepriseId; }
    qint64 etablissementId() const { return m_etablissementId; }
    qint64 caisseId() const { return m_caisseId; }
    const Volumes& volumes() const { return m_volumes; }

    // Signs in a user of the context holding exactly these codes.
    void connecter(const QStringList& permissions);

    // Products are numbered 1..produits; their seeded stock never runs out in a benchmark.
    static qint64 stockInitialX2() { return 2'000'000'000; }
    // The date of the n-th seeded sale or purchase (0-based), one every 30 seconds from
    // 2023-01-01, in the program's local format with microseconds.
    static std::string dateSemee(qint64 n);

private:
    void semer();
    void semerProduits(sqlite3* db);
    void semerVentes(sqlite3* db);
    void semerAchats(sqlite3* db);
    void semerSessionsCaisse(sqlite3* db);
    void semerMouvements(sqlite3* db);
    void semerCreances(sqlite3* db);
    void semerDocumentsClients(sqlite3* db);
    void semerComptesFournisseurs(sqlite3* db);
    void attribuerVentesAuxClients(sqlite3* db);

    Volumes m_volumes;
    QTemporaryDir m_dossier;
    std::unique_ptr<ApplicationServices> m_services;
    QString m_chemin;
    sqlite3* m_brut = nullptr;
    qint64 m_entrepriseId = 0;
    qint64 m_etablissementId = 0;
    qint64 m_caisseId = 0;
};

// Runs one bare statement (no rows expected back) and stops the run when it fails.
void executerBrut(sqlite3* db, const char* sql);

} // namespace mesure
} // namespace zelvan
