#pragma once

#include "inventory/inventaire_scan_continu_controller.h"
#include "ui/layout/card.h"

#include <QHash>
#include <QList>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvan {

class FilterChips;
class SearchField;

// The history's filters, in the order of their chips.
enum class FiltreHistoriqueInventaire {
    tous,
    succes,
    corrections,
    annulations,
    inconnus,
    erreurs,
    camera,
    hid,
    manuel
};

// The four entries of an event's menu, in their order.
enum class ActionHistoriqueInventaire { annuler, corriger, voirLigne, scannerNouveau };

// The events a filter and a search keep, in their order. The search is trimmed and
// lower-cased; it matches the product name, the code, the message or the source's name
// ("camera", "hid", "manuel").
QList<EvenementInventaireScan> evenementsFiltres(const QList<EvenementInventaireScan>& evenements,
                                                 FiltreHistoriqueInventaire filtre, const QString& recherche);

// The journal of a continuous counting session: search, nine filters, pages of twenty with
// "Afficher plus", and on each event a menu of the actions the page gives. It changes no
// data; it keeps its filter, search and shown count while the page hands it new events.
class HistoriqueScansInventaire : public Card {
    Q_OBJECT
public:
    using Action = std::function<void(const EvenementInventaireScan&)>;
    struct Actions {
        Action annuler;
        Action corriger;
        Action voirLigne;
        Action scannerNouveau;
    };
    static constexpr int parPage = 20;

    explicit HistoriqueScansInventaire(QWidget* parent = nullptr);

    void afficher(QList<EvenementInventaireScan> evenements, Actions actions);
    void retraduire();

    void setFiltre(FiltreHistoriqueInventaire filtre);
    void setRecherche(const QString& texte);
    void afficherPlus();

    FiltreHistoriqueInventaire filtre() const { return m_filtre; }
    int nombreAffiches() const { return m_nombreAffiches; }
    // The events whose cards are shown, in their order.
    const QList<EvenementInventaireScan>& affiches() const { return m_affiches; }
    // The menu entries an event's card offers, with the values of `ActionHistoriqueInventaire`.
    QList<ActionHistoriqueInventaire> entrees(const EvenementInventaireScan& e) const;
    void declencher(const EvenementInventaireScan& e, ActionHistoriqueInventaire action);

    SearchField* recherche() const { return m_recherche; }
    FilterChips* filtres() const { return m_filtres; }
    QPushButton* boutonPlus() const { return m_plus; }
    QLabel* labelVide() const { return m_vide; }

private:
    void reconstruire();
    QWidget* carte(const EvenementInventaireScan& e);
    // Everything an event's card shows or acts on: a card whose event keeps it is kept.
    QString signature(const EvenementInventaireScan& e) const;

    QList<EvenementInventaireScan> m_evenements;
    QList<EvenementInventaireScan> m_affiches;
    Actions m_actions;
    FiltreHistoriqueInventaire m_filtre = FiltreHistoriqueInventaire::tous;
    QString m_texteRecherche;
    int m_nombreAffiches = parPage;

    QLabel* m_titre;
    QLabel* m_sousTitre;
    SearchField* m_recherche;
    FilterChips* m_filtres;
    QWidget* m_entete;
    QVBoxLayout* m_cartes;
    // The cards shown, by event id, with the signature they were built for.
    QHash<QString, std::pair<QString, QWidget*>> m_cartesParEvenement;
    QLabel* m_vide;
    QPushButton* m_plus;
};

} // namespace zelvan
