#pragma once

#include "cash/caisse.h"
#include "cash/mouvement_caisse.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QToolButton;

namespace zelvan {

class CaisseService;
class CardListView;
class SummaryTile;
class ZelvanModuleScaffold;

// One register session, open or closed, of the active establishment: its status and
// balances, the financial summary, the opening and closing information and every movement.
// It only reads; another establishment's session is not found.
class DetailCaissePage : public Page {
    Q_OBJECT
public:
    DetailCaissePage(CaisseService& caisse, qint64 caisseId, QWidget* parent = nullptr);

    const std::optional<Caisse>& session() const { return m_session; }
    const QList<MouvementCaisse>& mouvements() const { return m_mouvements; }
    std::optional<QString> erreur() const { return m_erreur; }
    bool chargement() const { return m_chargement; }
    CardListView* liste() const { return m_liste; }
    QList<SummaryTile*> tuiles() const;
    void charger();

protected:
    void retranslate() override;

private:
    void afficher();
    QWidget* carteEntete();
    QWidget* carteResume();
    QWidget* carteInformations();
    QWidget* carteMouvement(const MouvementCaisse& mouvement);

    CaisseService& m_caisse;
    qint64 m_caisseId;
    std::optional<Caisse> m_session;
    QList<MouvementCaisse> m_mouvements;
    double m_totalEntrees = 0.0;
    double m_totalSorties = 0.0;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    QToolButton* m_rafraichir;
};

} // namespace zelvan
