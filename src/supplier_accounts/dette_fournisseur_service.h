#pragma once

#include "supplier_accounts/dette_fournisseur.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace zelvan {

class AggregateWriter;
class DatabaseExecutor;
class DatabaseHelper;
class Horloge;
class PermissionAuthorizer;

// What a validated purchase bill owes: the purchase record it was written as, the whole
// amount and what was paid at once.
struct CreationDetteFournisseur {
    qint64 achatGroupeId = 0;
    QString achatReference;
    QDateTime dateCreation;
    qint64 entrepriseId = 0;
    std::optional<qint64> etablissementId;
    qint64 fournisseurId = 0;
    QString fournisseurNom;
    double montantInitial = 0;
    double montantPaye = 0;
    QString modePaiement;
    std::optional<qint64> utilisateurId;
    QString utilisateurNom;
};

// The supplier debts of an enterprise and one of its establishments: the reads of the home
// page and of the bill pages, and the debt a bill's validation opens.
class DetteFournisseurService {
public:
    // A service for the reads alone: `creerDansTransaction` needs the aggregate journal and
    // the clock of the other constructor.
    DetteFournisseurService(DatabaseHelper& databaseHelper, PermissionAuthorizer& autorisations);
    DetteFournisseurService(DatabaseHelper& databaseHelper, PermissionAuthorizer& autorisations,
                            AggregateWriter& journalAgregats, Horloge& horloge);

    // Requires "dettes_fournisseurs.voir". The debts of that enterprise and establishment
    // (without establishment: those that have none), newest first by creation then id.
    QList<DetteFournisseur> listerDettes(qint64 entrepriseId, std::optional<qint64> etablissementId);
    // Requires "dettes_fournisseurs.voir". The debt of that id in that enterprise and
    // establishment (none matching none), or none.
    std::optional<DetteFournisseur> recupererParId(qint64 id, qint64 entrepriseId,
                                                   std::optional<qint64> etablissementId);

    // Inside the caller's transaction, which has checked its own rights: the debt of one
    // purchase record, its initial payment when something was paid, and the payable's
    // "create" aggregate. Refuses ids below 1, an amount not above 0.000001, a payment that
    // is negative or not below the amount, a purchase record or supplier missing from the
    // context (or of another supplier), a second debt for one purchase, and a paid part
    // without a valid mode. Returns the debt with its id.
    DetteFournisseur creerDansTransaction(DatabaseExecutor& transaction,
                                          const CreationDetteFournisseur& creation);

    // "DET-" or "PDF-", the moment in microseconds, "-" and 8 hex digits of a v4 UUID: unique
    // across devices without a shared counter.
    static QString reference(const QString& prefixe, qint64 micros, const QString& uuid);

    static QString messageIdentifiant() {
        return QStringLiteral("Identifiant de dette fournisseur invalide.");
    }
    static QString messageMontant() { return QStringLiteral("Le montant de la dette doit être positif."); }
    static QString messagePaiementInitial() {
        return QStringLiteral("Le paiement initial de la dette est invalide.");
    }
    static QString messageAchatIntrouvable() {
        return QStringLiteral("L’achat ou son fournisseur est introuvable dans le contexte actif.");
    }
    static QString messageFournisseurIntrouvable() {
        return QStringLiteral("Fournisseur introuvable dans le contexte actif.");
    }
    static QString messageDetteExistante() { return QStringLiteral("Une dette existe déjà pour cet achat."); }
    static QString messageMode() { return QStringLiteral("Mode du paiement initial invalide."); }

private:
    DatabaseHelper& m_databaseHelper;
    PermissionAuthorizer& m_autorisations;
    AggregateWriter* m_journalAgregats = nullptr;
    Horloge* m_horloge = nullptr;
};

} // namespace zelvan
