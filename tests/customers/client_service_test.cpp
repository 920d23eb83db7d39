/*
 * Checks the customer service on a test database: adding, changing, searching, sales figures and
 * deletion, with the rights that writes need. Most starting rows are inserted straight into the
 * tables, which queues no event, and the calls under test go through clients. Results are then
 * read from the service, from the tables or from sync_outbox. Clock and rights belong to the
 * fixture, so a test can move time forward or withdraw a right between two calls.
 */
#include "core/enterprise_context_service.h"
#include "core/permission_refusee_exception.h"
#include "core/zelvan_exception.h"
#include "customers/client_service.h"
#include "security/auth_session_notifier.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// A customer directory in hybrid mode, so that every write shows its outbox event.
class ClientServiceTest : public test::DatabaseTest {
protected:
    // Replaces the setting if it is already there, so the row surely exists when the deletion test
    // later updates it to 'local'.
    void SetUp() override {
        db().execute(QStringLiteral("INSERT OR REPLACE INTO parametres VALUES ('synchronisation.mode.1.1', "
                                    "'hybride', 'd')"));
    }
    DatabaseConnection& db() { return base.db(); }
    // The table name is put into the SQL text because a name cannot be bound as a parameter; pass
    // fixed names only. COUNT(*) gives a row even for an empty table, so the result can be read
    // directly.
    qint64 compter(const QString& table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }
    // Inserts past the service, hence without event, right or cleaning. The syncId is made from
    // the name, and a default QVariant stores NULL. Passing another establishment makes a customer
    // that the service, working in establishment 1, must not see.
    qint64 client(const QString& nom, const QVariant& telephone = QVariant(),
                  const QVariant& email = QVariant(), qint64 etablissementId = 1) {
        return db().rawInsert(
            QStringLiteral("INSERT INTO clients (nom, telephone, email, syncId, entrepriseId, "
                           "etablissementId) VALUES (?, ?, ?, ?, 1, ?)"),
            {nom, telephone, email, QStringLiteral("client-%1").arg(nom), etablissementId});
    }
    // The amounts follow from montant: 1000 gives a cost of 600 and a profit of 400. Each sale
    // counts 3 articles and belongs to establishment 1, whatever the customer's own.
    void vente(qint64 clientId, const QString& reference, double montant, const QString& date,
               const QString& statut = QStringLiteral("VALIDE")) {
        db().rawInsert(
            QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                           "nombreArticles, clientId, reference, statut, entrepriseId, etablissementId) "
                           "VALUES (?, ?, ?, ?, 3, ?, ?, ?, 1, 1)"),
            {date, montant, montant * 0.6, montant * 0.4, clientId, reference, statut});
    }
    // The uuid and code are fixed, so call it once per test and keep the id it returns.
    qint64 autreEtablissement() {
        return db().rawInsert(QStringLiteral(
            "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, dateCreation, "
            "dateModification) VALUES ('et-b', 1, 'B', 'Boutique B', 0, 1, 'd', 'd')"));
    }
    // Keeps the order of the list, so comparing names also compares the order of the results.
    QStringList noms(const QList<Client>& clients) {
        QStringList n;
        for (const auto& c : clients)
            n << c.nom;
        return n;
    }

    // The order of these members matters: each service takes references to objects declared above
    // it, and members are initialised in that order. clients comes last because it needs contexte,
    // autorisations, outbox and horloge.
    AuthSessionNotifier session;
    // The time carries 123 milliseconds and the last argument adds 456 microseconds, which is why
    // stored dates end in .123456.
    test::HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0, 123), Qt::LocalTime), 456};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    test::AutorisationsDeTest autorisations{{QStringLiteral("clients.creer"),
                                             QStringLiteral("clients.modifier"),
                                             QStringLiteral("clients.supprimer")}};
    SynchronisationOutboxService outbox{base.helper(), autorisations};
    ClientService clients{base.helper(), contexte, autorisations, outbox, horloge};
};

TEST_F(ClientServiceTest, CreationAndChangeEachQueueOneClientEvent) {
    Client nouveau;
    nouveau.nom = QStringLiteral("Mme Ngo");
    nouveau.telephone = QStringLiteral("699 12 34 56");
    const Client stocke = clients.ajouterClient(nouveau);
    ASSERT_TRUE(stocke.id);
    EXPECT_EQ(stocke.dateCreation, QStringLiteral("2026-03-05T10:00:00.123456"));
    EXPECT_EQ(stocke.dateModification, stocke.dateCreation);
    const QString syncId =
        db().scalar(QStringLiteral("SELECT syncId FROM clients WHERE id = ?"), {*stocke.id})->toString();
    // The part after "client-" must be a random (version 4) UUID in lower case: the third group
    // starts with 4 and the fourth with 8, 9, a or b.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^client-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                          "[0-9a-f]{12}$"))
            .match(syncId)
            .hasMatch())
        << syncId.toStdString();
    // The highest id is the event queued last.
    auto evenement = db().firstRow(QStringLiteral("SELECT * FROM sync_outbox ORDER BY id DESC LIMIT 1"));
    ASSERT_TRUE(evenement);
    EXPECT_EQ(evenement->value("entityType").toString(), QStringLiteral("client"));
    EXPECT_EQ(evenement->value("entityId").toString(), syncId);
    // No address was given, and the payload still names the field, with an explicit null.
    EXPECT_TRUE(evenement->value("payload").toString().startsWith(QStringLiteral("{\"adresse\":null,")));

    Client modifie = stocke;
    modifie.nom = QStringLiteral("Mme Ngo Awa");
    // The step is in microseconds: 1000 of them turn .123456 into .124456, so the change gets a
    // date of its own.
    horloge.avancer(1000);
    clients.modifierClient(modifie);
    EXPECT_EQ(clients.recupererClientParId(*stocke.id)->nom, QStringLiteral("Mme Ngo Awa"));
    EXPECT_EQ(clients.recupererClientParId(*stocke.id)->dateModification,
              QStringLiteral("2026-03-05T10:00:00.124456"));
    // One event for the creation and one for the change. Both carry the same syncId as entityId,
    // which ties them to one customer.
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 2);
    evenement = db().firstRow(QStringLiteral("SELECT * FROM sync_outbox ORDER BY id DESC LIMIT 1"));
    EXPECT_EQ(evenement->value("operation").toString(), QStringLiteral("update"));
    EXPECT_EQ(evenement->value("entityId").toString(), syncId);
}

TEST_F(ClientServiceTest, WritesNeedTheirRightAndAnUnknownCustomerChangesNothing) {
    Client autre;
    // This row exists, but in establishment 2. From establishment 1 it must be refused just like
    // the id 9999 tried next, which no row has.
    autre.id = client(QStringLiteral("Ailleurs"), QVariant(), QVariant(), 2);
    autre.nom = QStringLiteral("Renommé");
    EXPECT_THROW(clients.modifierClient(autre), StateError);
    autre.id = 9999;
    EXPECT_THROW(clients.modifierClient(autre), StateError);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), 0);
    // The refused change must not have created a row under 9999 either.
    EXPECT_FALSE(clients.recupererClientParId(*autre.id));

    autorisations.retirer(QStringLiteral("clients.creer"));
    autorisations.retirer(QStringLiteral("clients.modifier"));
    EXPECT_THROW(clients.ajouterClient(autre), PermissionRefuseeException);
    // The id is still 9999, which gave a StateError while the right was held. Getting the
    // permission error now shows that the right is checked before the customer is looked up.
    EXPECT_THROW(clients.modifierClient(autre), PermissionRefuseeException);
    // The one row is the customer inserted directly at the start.
    EXPECT_EQ(compter(QStringLiteral("clients")), 1);
}

TEST_F(ClientServiceTest, NamesAndNotesAreCleanedAndLimitedBeforeAnyWrite) {
    Client nouveau;
    // Mixes outer spaces, an escape, a null character and two invisible marks that steer text
    // direction. The escape is dropped and not replaced by a space: "Mme" and "Ngo" stay one space
    // apart.
    nouveau.nom =
        QStringLiteral("  ") + QChar(0x202E) + QStringLiteral("Mme\x1B Ngo") + QChar(0) + QChar(0x2069);
    // The last space stands before an invisible mark, so the mark has to be removed before the
    // ends are trimmed; otherwise a space would remain after "soir". The line break is a control
    // character too, but it is kept.
    nouveau.observations = QStringLiteral(" Paie le\x07 vendredi\nsoir ") + QChar(0x2066);
    const Client stocke = clients.ajouterClient(nouveau);
    // An escape in a name would reach the receipt printer as a command; a note keeps its lines.
    EXPECT_EQ(stocke.nom, QStringLiteral("Mme Ngo"));
    EXPECT_EQ(stocke.observations, std::optional<QString>(QStringLiteral("Paie le vendredi\nsoir")));

    // Each case spoils one field of a valid customer, so the message can only concern that field.
    // The lengths 121 and 501 are one above the limits of 120 and 500. The first name has nothing
    // left once cleaned, so it counts as missing and not as invalid.
    const struct {
        const char* nom;
        std::function<void(Client&)> saisir;
        QString message;
    } cas[] = {
        {"a name of controls only", [](Client& c) { c.nom = QStringLiteral(" \x1B ") + QChar(0x202E); },
         ClientService::messageNomObligatoire()},
        {"name", [](Client& c) { c.nom = QString(121, QLatin1Char('n')); },
         QStringLiteral("Le nom du client ne doit pas dépasser 120 caractères.")},
        {"notes", [](Client& c) { c.observations = QString(501, QLatin1Char('o')); },
         QStringLiteral("L’observation ne doit pas dépasser 500 caractères.")},
    };
    // Counted here because the creation above has already queued an event; only the difference
    // matters.
    const qint64 evenements = compter(QStringLiteral("sync_outbox"));
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        // A fresh copy for each case, so faults do not add up. It keeps the stored id, so the
        // change aims at a real row and can be refused for its content alone.
        Client trop = stocke;
        c.saisir(trop);
        // Adding and changing must give the same message. Both functions refer to trop and are
        // used only while it exists.
        for (const auto& action : {std::function<void()>([&] { clients.ajouterClient(trop); }),
                                   std::function<void()>([&] { clients.modifierClient(trop); })}) {
            try {
                action();
                ADD_FAILURE() << "accepted";
            } catch (const ArgumentError& e) {
                EXPECT_EQ(e.message(), c.message);
            }
        }
    }
    EXPECT_EQ(compter(QStringLiteral("clients")), 1);
    EXPECT_EQ(compter(QStringLiteral("sync_outbox")), evenements);
}

TEST_F(ClientServiceTest, SearchFoldsAccentsAndCaseAndTakesWildcardsAsPlainCharacters) {
    client(QStringLiteral("Éloïse Mbarga"), QStringLiteral("677 00 11 22"),
           QStringLiteral("eloise@exemple.cm"));
    client(QStringLiteral("Hélène"), QStringLiteral("699 50 50 50"));
    client(QStringLiteral("Remise 50% SARL"));
    client(QStringLiteral("Jean_Paul"));
    client(QStringLiteral("Jean-Paul"));
    // In establishment 2, and it would match "ELOISE" below if the search went beyond its own
    // establishment.
    client(QStringLiteral("Eloise ailleurs"), QVariant(), QVariant(), 2);
    struct Cas {
        QString texte;
        QStringList attendus;
    };
    // As SQL wildcards, "%" would match everybody and "n_p" would also find "Jean-Paul". "50%"
    // would bring in Hélène through her telephone number. "EXEMPLE" is found in the e-mail, "677"
    // and "50 50" in the telephone, so the search covers more than the name.
    const QList<Cas> cas{
        {QStringLiteral("éloïse"), {QStringLiteral("Éloïse Mbarga")}},
        {QStringLiteral("ELOISE"), {QStringLiteral("Éloïse Mbarga")}},
        {QStringLiteral("helene"), {QStringLiteral("Hélène")}},
        {QStringLiteral("EXEMPLE"), {QStringLiteral("Éloïse Mbarga")}},
        {QStringLiteral("50%"), {QStringLiteral("Remise 50% SARL")}},
        {QStringLiteral("%"), {QStringLiteral("Remise 50% SARL")}},
        {QStringLiteral("n_p"), {QStringLiteral("Jean_Paul")}},
        {QStringLiteral("50 50"), {QStringLiteral("Hélène")}},
        {QStringLiteral("677"), {QStringLiteral("Éloïse Mbarga")}},
        {QStringLiteral("personne"), {}},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.texte.toStdString());
        EXPECT_EQ(noms(clients.rechercherClients(c.texte)), c.attendus);
    }
    // An empty text filters nothing: five of the six rows come back, the one of establishment 2
    // being left out.
    EXPECT_EQ(clients.rechercherClients(QString()).size(), 5);
    // Sorting does not fold accents as searching does: with "É" taken as "E", Éloïse would come
    // before Hélène.
    EXPECT_EQ(noms(clients.recupererClients()).first(), QStringLiteral("Hélène"));
}

TEST_F(ClientServiceTest, StatisticsLeaveCancelledSalesOut) {
    const qint64 ngo = client(QStringLiteral("Ngo"));
    // Without sales the sums are zero and the last visit has no value; none of these calls is an
    // error.
    EXPECT_EQ(clients.montantTotalAchats(ngo), 0.0);
    EXPECT_EQ(clients.nombreArticles(ngo), 0);
    EXPECT_FALSE(clients.derniereVisite(ngo));

    vente(ngo, QStringLiteral("VTE-1"), 1000, QStringLiteral("2026-03-01T09:00:00.000000"));
    vente(ngo, QStringLiteral("VTE-2"), 2500, QStringLiteral("2026-03-04T09:00:00.000000"));
    // The largest and most recent sale is the cancelled one, so counting it by mistake would
    // change each figure below.
    vente(ngo, QStringLiteral("VTE-3"), 9000, QStringLiteral("2026-03-05T09:00:00.000000"),
          QStringLiteral("ANNULEE"));
    // 1000 + 2500 = 3500. The profit is 40 % of each sale, 400 + 1000 = 1400, and two sales of 3
    // articles make 6.
    EXPECT_DOUBLE_EQ(clients.montantTotalAchats(ngo), 3500.0);
    EXPECT_DOUBLE_EQ(clients.beneficeTotal(ngo), 1400.0);
    EXPECT_EQ(clients.nombreArticles(ngo), 6);
    EXPECT_EQ(clients.derniereVisite(ngo), QStringLiteral("2026-03-04T09:00:00.000000"));
}

// The list's figures: one grouped read over the sales that were not cancelled, a customer
// without such a sale left out, another establishment's sales never counted.
TEST_F(ClientServiceTest, SummariesCountTheValidSalesOfEachCustomerOfTheContext) {
    // Three situations: Ngo has valid sales, Awa has none, and the third customer has a cancelled
    // one only.
    const qint64 ngo = client(QStringLiteral("Ngo"));
    const qint64 awa = client(QStringLiteral("Awa"));
    const qint64 annulee = client(QStringLiteral("Annulée"));
    vente(ngo, QStringLiteral("VTE-1"), 1000, QStringLiteral("2026-03-01T09:00:00.000000"));
    vente(ngo, QStringLiteral("VTE-2"), 2500.4, QStringLiteral("2026-03-04T09:00:00.000000"));
    vente(ngo, QStringLiteral("VTE-3"), 9000, QStringLiteral("2026-03-05T09:00:00.000000"),
          QStringLiteral("ANNULEE"));
    vente(annulee, QStringLiteral("VTE-4"), 700, QStringLiteral("2026-03-02T09:00:00.000000"),
          QStringLiteral("ANNULEE"));
    const qint64 autre = autreEtablissement();
    // Written out because vente always uses establishment 1. It is Ngo's latest sale: if it were
    // counted, the result would be 3 tickets, a total of 4000.4 and a last visit on 9 March.
    db().rawInsert(
        QStringLiteral("INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                       "nombreArticles, clientId, reference, entrepriseId, etablissementId) VALUES "
                       "('2026-03-09T09:00:00.000', 500, 300, 200, 1, ?, 'VTE-5', 1, ?)"),
        {ngo, autre});

    const auto resumes = clients.resumesClients();
    // One entry for three customers: those without a valid sale are absent, not present with
    // zeros, so a caller must expect a missing key.
    EXPECT_EQ(resumes.size(), 1);
    ASSERT_TRUE(resumes.contains(ngo));
    // Tickets are sales, not articles: 2 here, where nombreArticles would give 6.
    EXPECT_EQ(resumes.value(ngo).nombreTickets, 2);
    EXPECT_DOUBLE_EQ(resumes.value(ngo).totalAchats, 3500.4);
    EXPECT_EQ(resumes.value(ngo).derniereVisite, QStringLiteral("2026-03-04T09:00:00.000000"));
    EXPECT_FALSE(resumes.contains(awa));
    EXPECT_FALSE(resumes.contains(annulee));
}

// A deletion detaches the customer's sales with its name, lets its documents go and queues
// one tombstone; every refusal leaves every row as it was and queues nothing.
TEST_F(ClientServiceTest, DeletionDetachesTheSalesOrRefusesWithoutWritingAnything) {
    // The outcomes of a deletion: done, refused because of a receivable, customer not found, right
    // missing.
    enum class Attendu { Supprime, Creances, Introuvable, Droit };
    struct Cas {
        const char* nom;
        const char* mode;
        const char* statutCreance; // none: no receivable
        bool ailleurs;
        bool droit;
        Attendu attendu;
        // Read for successful deletions only; refusals are checked by comparing whole tables.
        int evenements;
    };
    // The first two cases differ only by the mode: the deletion is the same, but local mode queues
    // nothing. A receivable blocks the deletion whatever its status, settled and cancelled ones
    // included.
    const Cas cas[] = {
        {"sales, no receivable, hybrid", "hybride", nullptr, false, true, Attendu::Supprime, 1},
        {"sales, no receivable, local", "local", nullptr, false, true, Attendu::Supprime, 0},
        {"open receivable", "hybride", "OUVERTE", false, true, Attendu::Creances, 0},
        {"settled receivable", "hybride", "SOLDEE", false, true, Attendu::Creances, 0},
        {"cancelled receivable", "hybride", "ANNULEE", false, true, Attendu::Creances, 0},
        {"another establishment's customer", "hybride", nullptr, true, true, Attendu::Introuvable, 0},
        {"without clients.supprimer", "hybride", nullptr, false, false, Attendu::Droit, 0},
    };
    const QStringList tables{"clients", "ventes_groupes", "documents_clients", "creances_clients",
                             "sync_outbox"};
    // Turns each row of the five tables into one line of text, in id order, so that comparing two
    // results reveals any row added, removed or altered. A null is written as NULL to tell it from
    // an empty text: a sale that lost its customer would change from "clientId=7" to
    // "clientId=NULL".
    const auto empreinte = [&] {
        QStringList lignes;
        for (const QString& table : tables)
            for (const auto& ligne :
                 db().rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table))) {
                QStringList valeurs{table};
                for (auto it = ligne.cbegin(); it != ligne.cend(); ++it)
                    valeurs << it.key() + QLatin1Char('=') +
                                   (it.value().isNull() ? QStringLiteral("NULL") : it.value().toString());
                lignes << valeurs.join(QLatin1Char('|'));
            }
        return lignes;
    };
    // Created once, outside the loop: the cleaning at the start of each case does not touch the
    // establishments.
    const qint64 ailleurs = autreEtablissement();
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        const qint64 etablissement = c.ailleurs ? ailleurs : 1;
        // Rows that refer to others go before those they refer to: receivables before sales, and
        // customers last.
        for (const QString& table : {QStringLiteral("sync_outbox"), QStringLiteral("documents_clients"),
                                     QStringLiteral("creances_clients"), QStringLiteral("ventes_groupes"),
                                     QStringLiteral("clients")})
            db().execute(QStringLiteral("DELETE FROM %1").arg(table));
        db().execute(
            QStringLiteral("UPDATE parametres SET valeur = ? WHERE cle = 'synchronisation.mode.1.1'"),
            {QString::fromLatin1(c.mode)});
        // Set both ways in each round because the fixture serves all the cases, and a right
        // withdrawn by one would stay withdrawn for the next.
        if (c.droit)
            autorisations.accorder(QStringLiteral("clients.supprimer"));
        else
            autorisations.retirer(QStringLiteral("clients.supprimer"));
        const qint64 id = client(QStringLiteral("Mme Ngo"), QVariant(), QVariant(), etablissement);
        const qint64 autre = client(QStringLiteral("Awa"));
        // One valid and one cancelled sale: the deletion must detach both. The third sale, Awa's,
        // must keep its customer.
        vente(id, QStringLiteral("VTE-1"), 1000, QStringLiteral("2026-03-01T09:00:00.000"));
        vente(id, QStringLiteral("VTE-2"), 2000, QStringLiteral("2026-03-02T09:00:00.000"),
              QStringLiteral("ANNULEE"));
        vente(autre, QStringLiteral("VTE-3"), 500, QStringLiteral("2026-03-03T09:00:00.000"));
        // vente wrote these sales in establishment 1; they are moved to the customer's own so that
        // the case stays consistent. For establishment 1 nothing changes.
        db().execute(QStringLiteral("UPDATE ventes_groupes SET entrepriseId = 1, etablissementId = ? WHERE "
                                    "clientId = ?"),
                     {etablissement, id});
        db().rawInsert(
            QStringLiteral("INSERT INTO documents_clients (entrepriseId, etablissementId, clientId, "
                           "clientNomHistorique, type, reference, dateDocument, statut, devise, "
                           "createdAt, updatedAt) VALUES (1, ?, ?, 'Mme Ngo', 'facture', 'FAC-1', 'd', "
                           "'BROUILLON', 'XAF', 'd', 'd')"),
            {etablissement, id});
        // The sale's id is taken from VTE-1 by the SELECT, and the amount due, 1000, is that
        // sale's total. The establishment can be fixed at 1 because the cases with a receivable
        // all use it.
        if (c.statutCreance)
            db().rawInsert(
                QStringLiteral("INSERT INTO creances_clients (reference, venteGroupeId, clientId, "
                               "montantInitial, montantPaye, resteDu, statut, dateCreation, "
                               "entrepriseId, etablissementId) SELECT 'CRE-1', id, ?, 1000, 0, 1000, ?, "
                               "'d', 1, 1 FROM ventes_groupes WHERE reference = 'VTE-1'"),
                {id, QString::fromLatin1(c.statutCreance)});
        // Taken once the scene is complete, so the only thing between the two prints is the
        // refused deletion.
        const QStringList avant = empreinte();

        switch (c.attendu) {
        case Attendu::Supprime: {
            clients.supprimerClient(id);
            EXPECT_FALSE(clients.recupererClientParId(id));
            EXPECT_EQ(compter(QStringLiteral("clients")), 1);
            for (const QString& reference : {QStringLiteral("VTE-1"), QStringLiteral("VTE-2")}) {
                const auto v = db().firstRow(
                    QStringLiteral("SELECT clientId, clientNom FROM ventes_groupes WHERE reference = ?"),
                    {reference});
                // The link is cut but the name is written on the sale, which had none from vente,
                // so the history stays readable.
                EXPECT_TRUE(v->value(QStringLiteral("clientId")).isNull());
                EXPECT_EQ(v->value(QStringLiteral("clientNom")).toString(), QStringLiteral("Mme Ngo"));
            }
            EXPECT_EQ(
                db().scalar(QStringLiteral("SELECT clientId FROM ventes_groupes WHERE reference = 'VTE-3'"))
                    ->toLongLong(),
                autre);
            const auto document = db().firstRow(QStringLiteral("SELECT clientId, clientNomHistorique FROM "
                                                               "documents_clients"));
            // The document is kept as well: it loses its link and holds on to the name it was
            // created with.
            EXPECT_TRUE(document->value(QStringLiteral("clientId")).isNull());
            EXPECT_EQ(document->value(QStringLiteral("clientNomHistorique")).toString(),
                      QStringLiteral("Mme Ngo"));
            EXPECT_EQ(compter(QStringLiteral("sync_outbox")), c.evenements);
            if (c.evenements == 1) {
                // The outbox was emptied at the start of the round and the direct inserts queue
                // nothing, so this row comes from the deletion.
                const auto e = db().firstRow(QStringLiteral("SELECT * FROM sync_outbox"));
                EXPECT_EQ(e->value("entityType").toString(), QStringLiteral("client"));
                EXPECT_EQ(e->value("entityId").toString(), QStringLiteral("client-Mme Ngo"));
                EXPECT_EQ(e->value("operation").toString(), QStringLiteral("delete"));
                // The tombstone holds the type and the syncId, not the row's number.
                EXPECT_EQ(
                    e->value("payload").toString(),
                    QStringLiteral(
                        "{\"entityId\":\"client-Mme Ngo\",\"entityType\":\"client\",\"tombstone\":true}"));
            }
            break;
        }
        case Attendu::Creances:
            try {
                clients.supprimerClient(id);
                // Unlike FAIL, this does not leave the test: the tables are still compared and the
                // remaining cases still run.
                ADD_FAILURE() << "deleted";
            } catch (const StateError& e) {
                EXPECT_EQ(e.message(), ClientService::messageClientAvecCreances());
            }
            EXPECT_EQ(empreinte(), avant);
            break;
        case Attendu::Introuvable:
            try {
                clients.supprimerClient(id);
                ADD_FAILURE() << "deleted";
            } catch (const StateError& e) {
                // The customer exists elsewhere, yet the message is the one for an unknown
                // customer.
                EXPECT_EQ(e.message(), ClientService::messageClientIntrouvable());
            }
            EXPECT_EQ(empreinte(), avant);
            break;
        case Attendu::Droit:
            // The customer exists here and has no receivable, so the missing right is the only
            // reason to refuse.
            EXPECT_THROW(clients.supprimerClient(id), PermissionRefuseeException);
            EXPECT_EQ(empreinte(), avant);
            break;
        }
    }
}

} // namespace
