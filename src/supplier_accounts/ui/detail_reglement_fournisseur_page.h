#pragma once

#include "supplier_accounts/reglement_fournisseur.h"
#include "supplier_accounts/ui/affichage_fournisseurs.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/page.h"

#include <QPointer>
#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;

namespace zelvan {

class ActionMenuButton;
class CircularProgress;
class ZelvanModuleScaffold;

// One settlement voucher: its references, its five amounts and its mode, users and dates,
// with the receipt's preview, share and thermal ticket for holders of the print right, and,
// while a draft, its edit, deletion and validation under their rights. Deleting and
// validating ask first: a misclick must not post cash. One action runs at a time; a press
// while one runs is dropped. Closes with true once the draft was deleted from here.
class DetailReglementFournisseurPage : public Page {
    Q_OBJECT
public:
    DetailReglementFournisseurPage(ServicesPagesFournisseurs services, qint64 id, QWidget* parent = nullptr);

    void charger();
    // The menu's entries now, by value ("share", "thermal", "edit", "delete", "validate"), and
    // their action; an entry runs only while the menu would offer it.
    QList<QPair<QString, QString>> entreesMenu() const;
    void executer(const QString& valeur);
    void apercu();

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    const std::optional<ReglementFournisseurComplet>& reglement() const { return m_reglement; }
    // The value shown beside a row's French label; empty when the row is not shown.
    QString valeur(const QString& libelleFrancais) const;
    QToolButton* actionApercu() const { return m_apercu; }
    ActionMenuButton* menu() const { return m_menu; }
    ConfirmationDialog* confirmation() const { return m_confirmation; }
    int chargementsTermines() const { return m_chargementsTermines; }

    // The question asked before a validation.
    static QString questionValidation(const ReglementFournisseur& reglement, bool francais);

protected:
    void retranslate() override;

private:
    void afficher();
    void construireContenu();
    // Runs `action` under the busy flag unless one runs already; `action` calls `fin` once.
    void executerSeul(std::function<void(std::function<void()> fin)> action);
    void partager();
    void imprimerThermique();
    void modifier();
    void supprimer();
    void valider();

    ServicesPagesFournisseurs m_services;
    qint64 m_id;
    std::optional<ReglementFournisseurComplet> m_reglement;
    bool m_chargement = true;
    bool m_occupe = false;
    int m_chargementsTermines = 0;
    QList<QPair<QString, QString>> m_lignes;
    QPointer<ConfirmationDialog> m_confirmation;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_apercu;
    ActionMenuButton* m_menu;
    CircularProgress* m_progression;
    QWidget* m_corps;
    QVBoxLayout* m_contenu;
};

} // namespace zelvan
