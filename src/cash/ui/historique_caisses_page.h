#pragma once

#include "cash/caisse.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QToolButton;

namespace zelvan {

class CaisseService;
class CardListView;
class ZelvanModuleScaffold;

// Every register session of the active establishment, the latest opening first, with its
// amounts and, once closed, the count, the variance and the closing time. A session opens
// its detail; the list reloads when the detail closes.
class HistoriqueCaissesPage : public Page {
    Q_OBJECT
public:
    explicit HistoriqueCaissesPage(CaisseService& caisse, QWidget* parent = nullptr);

    const QList<Caisse>& sessions() const { return m_sessions; }
    CardListView* liste() const { return m_liste; }
    // True from a request until its sessions (or its failure) arrive from the worker.
    bool chargement() const { return m_chargement; }
    void charger();
    void ouvrirDetail(qint64 caisseId);

protected:
    void retranslate() override;

private:
    void afficher();
    QWidget* carte(const Caisse& session);
    // The cards of the next sessions not shown yet.
    QList<QWidget*> cartesSuivantes();
    void afficherSuite();

    CaisseService& m_caisse;
    QList<Caisse> m_sessions;
    // How many of the sessions have their card built.
    qsizetype m_affichees = 0;
    bool m_chargement = true;
    // A refresh overtakes a read still on its way.
    DernierGagnant m_lecture;
    std::optional<QString> m_erreur;
    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    QToolButton* m_rafraichir;
};

} // namespace zelvan
