#pragma once

#include "customers/client.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;

// What the customer list shows of one customer's purchases: the sales that were not
// cancelled, their total and the latest of their dates (the stored text).
struct ResumeClient {
    qint64 nombreTickets = 0;
    double totalAchats = 0.0;
    std::optional<QString> derniereVisite;
};

// The customer directory of the active enterprise and establishment, and what a customer
// bought. A creation or a change travels to the other devices as a "client" event queued
// in its own transaction. Only the two writes check a right.
class ClientService {
public:
    ClientService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                  PermissionAuthorizer& autorisations, OutboxWriter& outbox, Horloge& horloge);

    // By name.
    QList<Client> recupererClients();
    // Each customer's name by id: the lists that name the customer of a row (receivables)
    // read only that, without a record per customer.
    QHash<qint64, QString> nomsClients();
    // Customers whose name, e-mail or address holds `texte` whatever its case and accents,
    // or whose phone or WhatsApp number holds it as typed; "%" and "_" are plain characters.
    QList<Client> rechercherClients(const QString& texte);
    std::optional<Client> recupererClientParId(qint64 clientId);
    // Requires "clients.creer". The stored customer with its id, dates and a new "client-" id.
    Client ajouterClient(const Client& client);
    // Requires "clients.modifier".
    void modifierClient(const Client& client);
    // Requires "clients.supprimer". The customer's sales keep its name without the link, its
    // documents lose the link, and the deletion travels as a "client" tombstone. A customer
    // named by any receivable, settled or cancelled ones included, is refused before anything
    // is written.
    void supprimerClient(qint64 clientId);

    // The figures below count the sales that were not cancelled.
    double montantTotalAchats(qint64 clientId);
    double beneficeTotal(qint64 clientId);
    qint64 nombreArticles(qint64 clientId);
    std::optional<QString> derniereVisite(qint64 clientId);
    // The figures of every customer of the context who bought, in one grouped read; a
    // customer without a valid sale is absent.
    QHash<qint64, ResumeClient> resumesClients();

    // A blank name once cleaned: the customer form's own sentence.
    static QString messageNomObligatoire() { return QStringLiteral("Nom obligatoire."); }
    static QString messageClientIntrouvable() {
        return QStringLiteral("Client introuvable dans cet établissement.");
    }
    static QString messageClientAvecCreances() {
        return QStringLiteral("Ce client a des créances : sa fiche ne peut pas être supprimée.");
    }

    // The text as the search compares it: accents removed, case folded.
    static QString plier(const QString& texte);
    // `texte` for a LIKE pattern with ESCAPE '\': "\", "%" and "_" match themselves.
    static QString echapperLike(const QString& texte);

private:
    QVariant statistique(const QString& expression, qint64 clientId);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    OutboxWriter& m_outbox;
    Horloge& m_horloge;
};

} // namespace zelvan
