#pragma once

#include "cash/recu_caisse.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/page.h"

#include <QPointer>
#include <exception>
#include <optional>

class QGridLayout;
class QToolButton;

namespace zelvan {

class ActionMenuButton;
class Card;
class PermissionAuthorizer;
class RecuCaisseActionsService;
class RecuCaisseService;
class SqueletteDetail;
class ZelvanButton;
class ZelvanModuleScaffold;

// One cash receipt with its session and movement, and the actions its status and the
// user's rights allow: a draft is edited, deleted or validated after a confirmation; a
// validated receipt offers its PDF preview, its PDF share and its thermal ticket.
class DetailRecuCaissePage : public Page {
    Q_OBJECT
public:
    DetailRecuCaissePage(RecuCaisseService& recus, RecuCaisseActionsService& documents,
                         PermissionAuthorizer& autorisations, qint64 id, QWidget* parent = nullptr);

    void charger();
    void modifier();
    void supprimer();
    // Asks for the confirmation; the validation runs on "Valider".
    void valider();
    // The document menu's entries now, by value ("apercu", "partager", "thermique"), and their
    // action; an entry runs only while the menu would offer it.
    QList<QPair<QString, QString>> entreesDocuments() const;
    void executerDocument(const QString& valeur);

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    const std::optional<RecuCaisseComplet>& recu() const { return m_recu; }
    // The value shown beside a row's label; empty when the row is not shown.
    QString valeur(const QString& libelleFrancais) const;
    QToolButton* actionModifier() const { return m_modifier; }
    ActionMenuButton* menuDocuments() const { return m_documentsMenu; }
    ZelvanButton* boutonSupprimer() const { return m_supprimer; }
    ZelvanButton* boutonValider() const { return m_valider; }
    QWidget* barreBas() const { return m_barre; }
    ConfirmationDialog* confirmation() const { return m_confirmation; }
    SqueletteDetail* squelette() const { return m_squelette; }

protected:
    void retranslate() override;

private:
    void afficher();
    bool documentsOfferts() const;
    void ouvrirApercu();
    void partager();
    void imprimerThermique();
    void montrerEchec(std::exception_ptr erreur);

    RecuCaisseService& m_recus;
    RecuCaisseActionsService& m_documents;
    PermissionAuthorizer& m_autorisations;
    qint64 m_id;
    std::optional<RecuCaisseComplet> m_recu;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    bool m_occupe = false;
    QList<QPair<QString, QString>> m_lignes;
    QPointer<ConfirmationDialog> m_confirmation;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_modifier;
    ActionMenuButton* m_documentsMenu;
    SqueletteDetail* m_squelette;
    Card* m_carte;
    QGridLayout* m_grille;
    QWidget* m_barre;
    ZelvanButton* m_supprimer;
    ZelvanButton* m_valider;
};

} // namespace zelvan
