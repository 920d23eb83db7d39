#pragma once

#include "cash/recu_caisse.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/page.h"

#include <QPointer>
#include <optional>

class QGridLayout;
class QToolButton;

namespace zelvan {

class Card;
class CircularProgress;
class PermissionAuthorizer;
class RecuCaisseService;
class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;

// One cash receipt with its session and movement, and the actions its status and the
// user's rights allow: a draft is edited, deleted or validated after a confirmation.
class DetailRecuCaissePage : public Page {
    Q_OBJECT
public:
    DetailRecuCaissePage(RecuCaisseService& recus, PermissionAuthorizer& autorisations, qint64 id,
                         QWidget* parent = nullptr);

    void charger();
    void modifier();
    void supprimer();
    // Asks for the confirmation; the validation runs on "Valider".
    void valider();

    bool chargement() const { return m_chargement; }
    bool occupe() const { return m_occupe; }
    const std::optional<RecuCaisseComplet>& recu() const { return m_recu; }
    // The value shown beside a row's label; empty when the row is not shown.
    QString valeur(const QString& libelleFrancais) const;
    QToolButton* actionModifier() const { return m_modifier; }
    ZelvanButton* boutonSupprimer() const { return m_supprimer; }
    ZelvanButton* boutonValider() const { return m_valider; }
    QWidget* barreBas() const { return m_barre; }
    ConfirmationDialog* confirmation() const { return m_confirmation; }
    StyledLabel* introuvable() const { return m_introuvable; }

protected:
    void retranslate() override;

private:
    void afficher();

    RecuCaisseService& m_recus;
    PermissionAuthorizer& m_autorisations;
    qint64 m_id;
    std::optional<RecuCaisseComplet> m_recu;
    bool m_chargement = true;
    bool m_occupe = false;
    QList<QPair<QString, QString>> m_lignes;
    QPointer<ConfirmationDialog> m_confirmation;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_modifier;
    CircularProgress* m_progression;
    StyledLabel* m_introuvable;
    Card* m_carte;
    QGridLayout* m_grille;
    QWidget* m_barre;
    ZelvanButton* m_supprimer;
    ZelvanButton* m_valider;
};

} // namespace zelvan
