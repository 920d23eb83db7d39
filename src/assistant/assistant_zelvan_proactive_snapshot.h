#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace zelvan {

// What the signed-in user may see of the figures behind the insights, one flag a right.
struct AssistantZelvanAccess {
    bool produits = false;    // "produits.voir"
    bool ventes = false;      // "ventes.voir"
    bool benefices = false;   // "finances.benefices"
    bool creances = false;    // "clients.voir"
    bool dettes = false;      // "dettes_fournisseurs.voir"
    bool caisse = false;      // "recus_caisse.voir_montants"
    bool achats = false;      // "achats.voir"
    bool clients = false;     // "clients.voir"
    bool inventaires = false; // "inventaires.voir"

    // Nine characters, "1" for a flag held, in the order above.
    QString cle() const;
};

// The figures of the active context the insights are drawn from, read in one pass; a group
// the user may not see keeps its empty value. Amounts are in the shop's currency.
struct AssistantZelvanProactiveSnapshot {
    QString devise = QStringLiteral("FCFA");
    QStringList produitsEnRupture;   // lowest stock first
    QStringList produitsStockFaible; // above zero, at most the product's minimum
    qint64 dormants30 = 0;           // in stock, no sale for 30, 60, 90 calendar days
    qint64 dormants60 = 0;
    qint64 dormants90 = 0;
    qint64 joursHistorique = 0;        // calendar days since the first sale
    std::optional<double> ventes;      // this week
    std::optional<double> ventesAvant; // the week before
    std::optional<double> ventesJour;  // today
    std::optional<double> ventesHier;  // yesterday
    std::optional<double> ventesMois;  // this month
    std::optional<double> ventesMoisAvant;
    std::optional<double> margeSemaine; // percent
    qint64 nombreCreances = 0;
    double totalCreances = 0;
    qint64 creancesAnciennes = 0; // created more than 30 days ago
    double totalCreancesAnciennes = 0;
    double creanceMaximale = 0;
    std::optional<QString> clientCreanceMaximale;
    qint64 nombreDettes = 0;
    double totalDettes = 0;
    qint64 dettesEnRetard = 0;
    std::optional<double> fondTheorique; // of the register opened last
    std::optional<double> achatsSemaine;
    std::optional<QString> clientPrincipal; // of this week's sales
    std::optional<double> partClientPrincipal;
    qint64 inventairesOuverts = 0; // drafts
    qint64 lignesNonComptees = 0;
    qint64 ecartsInventaire = 0;
    std::optional<qint64> joursInventaireOuvert; // since the oldest draft
};

} // namespace zelvan
