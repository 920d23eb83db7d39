#pragma once

#include "supplier_accounts/dette_fournisseur.h"
#include "supplier_accounts/paiement_dette_fournisseur.h"
#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "ui/page.h"

#include <optional>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;

// One supplier debt: its references and dates, its three amounts and its payments, newest
// first; the due date changed through the date picker, and the settlement entry opened from
// the floating button while the debt is owed. A reload keeps what is shown until it answers.
class DetailDetteFournisseurPage : public Page {
    Q_OBJECT
public:
    DetailDetteFournisseurPage(ServicesPagesFournisseurs services, const DetteFournisseur& dette,
                               QWidget* parent = nullptr);

    void charger();
    // Asks for the date (1 January 2000 to 1 January 2200), then saves it on the worker.
    void modifierEcheance();
    void payer();

    bool chargement() const { return m_chargement; }
    const std::optional<QString>& erreur() const { return m_erreur; }
    const DetteFournisseur& dette() const { return m_dette; }
    const QList<PaiementDetteFournisseur>& paiements() const { return m_paiements; }
    QToolButton* actionEcheance() const { return m_echeance; }
    QToolButton* boutonActualiser() const { return m_actualiser; }
    ZelvanButton* boutonPayer() const { return m_payer; }
    int chargementsTermines() const { return m_chargementsTermines; }

protected:
    void retranslate() override;

private:
    void afficher();
    void construireContenu();

    ServicesPagesFournisseurs m_services;
    DetteFournisseur m_dette;
    QList<PaiementDetteFournisseur> m_paiements;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    int m_chargementsTermines = 0;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_echeance;
    QToolButton* m_actualiser;
    QStackedWidget* m_pile;
    QWidget* m_pageChargement;
    StyledLabel* m_labelErreur;
    QWidget* m_pageContenu;
    QVBoxLayout* m_contenu;
    ZelvanButton* m_payer;
};

} // namespace zelvan
