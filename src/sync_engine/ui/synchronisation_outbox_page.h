#pragma once

#include "sync/sync_outbox_event.h"
#include "ui/lists/card_list_model.h"
#include "ui/page.h"

#include <QList>
#include <exception>
#include <optional>

class QToolButton;

namespace zelvan {

class FileSynchronisation;
class FilterChips;
class ModelCardListView;
class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;

// The queue's events as cards, painted on demand: a long history costs only the rows loaded.
class SynchronisationOutboxModele : public CardListModel {
    Q_OBJECT
public:
    using CardListModel::CardListModel;

    void remplacer(const QList<SyncOutboxEvent>& evenements);
    void ajouter(const QList<SyncOutboxEvent>& evenements);
    void rafraichir();
    const QList<SyncOutboxEvent>& evenements() const { return m_evenements; }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    bool hauteursUniformes() const override { return false; }

    static QString libelleStatut(SyncOutboxStatus statut);
    static QString libelleOperation(SyncOperation operation);
    // The title and text of a stored error for the user, joined by " : ".
    static QString texteErreur(const QString& erreurStockee);
    // A retry is offered for failed events whose stored failure may pass.
    static bool reessayable(const SyncOutboxEvent& evenement);

private:
    // The card of each row, made on first use: the list measures every row and paints those it
    // shows, and a card's texts (its local time, its failure's sentence) cost more than that.
    ContenuCarte construire(int ligne) const;

    QList<SyncOutboxEvent> m_evenements;
    mutable QList<std::optional<ContenuCarte>> m_cartes;
};

// The synchronisation queue of the active enterprise and establishment, newest first, one
// status at a time ("En attente", "Erreurs", "Bloqués", "Synchronisés"), a hundred events a
// page with "Afficher plus". A failed or blocked event can be put back in the queue by
// anyone allowed to synchronise this context (the service checks that right again).
class SynchronisationOutboxPage : public Page {
    Q_OBJECT
public:
    explicit SynchronisationOutboxPage(FileSynchronisation& file, QWidget* parent = nullptr);

    void charger();
    void afficherPlus();
    void choisirFiltre(SyncOutboxStatus statut);
    void reessayer(int ligne);

    SyncOutboxStatus filtre() const { return m_filtre; }
    bool chargement() const { return m_chargement; }
    bool pageSuivante() const { return m_pageSuivante; }
    const QList<SyncOutboxEvent>& evenements() const { return m_modele->evenements(); }
    ModelCardListView* liste() const { return m_liste; }
    FilterChips* chips() const { return m_chips; }
    ZelvanButton* boutonPlus() const { return m_plus; }

    static QList<SyncOutboxStatus> filtres();

protected:
    void retranslate() override;

private:
    void afficher();
    void lancerPage(std::optional<qint64> avantId);

    FileSynchronisation& m_file;
    SyncOutboxStatus m_filtre = SyncOutboxStatus::Pending;
    bool m_chargement = true;
    bool m_chargementSuite = false;
    bool m_pageSuivante = false;
    bool m_charge = false;
    std::exception_ptr m_erreur;
    int m_generation = 0;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_rafraichir;
    FilterChips* m_chips;
    ModelCardListView* m_liste;
    SynchronisationOutboxModele* m_modele;
    ZelvanButton* m_plus;
};

} // namespace zelvan
