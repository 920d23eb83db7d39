#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

class QGridLayout;

namespace zelvan {

class Card;
class DetteFournisseurService;
class PermissionAuthorizer;
class ReglementFournisseurActionsService;
class ReglementFournisseurService;
class UtilisateurConnecte;

// What the supplier-account pages are given: the debts, the vouchers, the receipt's
// documents, the rights and who is signed in (whose enterprise and establishment the debt
// reads name).
struct ServicesPagesFournisseurs {
    DetteFournisseurService& dettes;
    ReglementFournisseurService& reglements;
    ReglementFournisseurActionsService& documents;
    PermissionAuthorizer& autorisations;
    const UtilisateurConnecte& utilisateur;
};

// How the supplier-account pages write figures, dates and statuses.
namespace AffichageFournisseurs {
// Rounded to a whole number, grouped, then " FCFA" (the label is fixed).
QString montant(double valeur);
// Two decimals after a point, then " FCFA" (the voucher detail's form).
QString montantDecimal(double valeur);
// dd/MM/yyyy; empty for an invalid moment.
QString date(const QDateTime& moment);
QColor couleurStatut(const QString& statut);
// The amount as typed at first: the shortest decimal text that reads back as the same
// number, with a point and at least one decimal (60000.0, 1234.5).
QString montantSaisi(double valeur);
// One row of a detail card: its label in both languages and its value.
struct Ligne {
    const char* francais;
    const char* anglais;
    QString valeur;
};
// A card of label and value rows, the label column `largeurLibelle` wide, values as plain
// text and named `<prefixe>-<index>`; `titre` in bold above them when not empty.
Card* carteLignes(const QString& nom, const QString& titre, const QList<QPair<QString, QString>>& lignes,
                  int largeurLibelle);
} // namespace AffichageFournisseurs

} // namespace zelvan
