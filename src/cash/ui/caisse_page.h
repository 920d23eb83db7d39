#pragma once

#include "cash/caisse.h"
#include "cash/mouvement_caisse.h"
#include "cash/ui/dialogue_montant_caisse.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/page.h"

#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QToolButton;

namespace zelvan {

class CaisseService;
class RecuCaisseActionsService;
class RecuCaisseService;
class CardListView;
class SecurityContextService;
class ZelvanButton;
class ZelvanModuleScaffold;

// The register of the active establishment: with no session open it offers the opening;
// with one open it shows the theoretical balance, the float, the opening time and every
// movement, with manual inflows and outflows and the closing with a count. The buttons show
// only to a user who holds their right; the service checks it again.
class CaissePage : public Page {
    Q_OBJECT
public:
    enum class Etat { Chargement, Erreur, SansSession, Ouverte };

    CaissePage(CaisseService& caisse, RecuCaisseService& recus, RecuCaisseActionsService& documentsRecus,
               SecurityContextService& securite, QWidget* parent = nullptr);

    Etat etat() const;
    const std::optional<Caisse>& session() const { return m_session; }
    const QList<MouvementCaisse>& mouvements() const { return m_mouvements; }
    bool occupe() const { return m_occupe; }
    CardListView* liste() const { return m_liste; }
    // The amount dialog or the closing confirmation on screen, if any.
    DialogueMontantCaisse* dialogueMontant() const { return m_dialogue; }
    ConfirmationDialog* confirmationCloture() const { return m_confirmation; }

    void charger();
    // Open the amount dialog of an operation (nothing while one is open or running).
    void demander(DialogueMontantCaisse::Operation operation);

    // Opens the register history; the page reloads when it closes.
    void ouvrirHistorique();
    // Opens the cash receipts; the page reloads when they close.
    void ouvrirRecus();
    // Shown only to a user holding "recus_caisse.voir", asked at each drawing.
    QToolButton* actionRecus() const { return m_recusAction; }

protected:
    void retranslate() override;

private:
    void afficher();
    QWidget* vueSansSession();
    QList<QWidget*> vueOuverte();
    QWidget* carteMouvement(const MouvementCaisse& mouvement);
    ZelvanButton* bouton(const QString& objectName, const QString& texte, bool plein);
    void apresDialogue(DialogueMontantCaisse::Operation operation, const ResultatDialogueMontant& resultat);
    void confirmerCloture(const ResultatDialogueMontant& resultat);
    void executer(const std::function<void()>& appel, const QString& succes);
    QString devise() const;

    CaisseService& m_caisse;
    RecuCaisseService& m_recus;
    RecuCaisseActionsService& m_documentsRecus;
    SecurityContextService& m_securite;
    std::optional<Caisse> m_session;
    QList<MouvementCaisse> m_mouvements;
    bool m_chargement = true;
    bool m_occupe = false;
    std::optional<QString> m_erreur;
    QPointer<DialogueMontantCaisse> m_dialogue;
    QPointer<ConfirmationDialog> m_confirmation;

    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    QToolButton* m_recusAction;
    QToolButton* m_historique;
    QToolButton* m_rafraichir;
};

} // namespace zelvan
