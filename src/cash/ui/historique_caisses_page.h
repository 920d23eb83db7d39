#pragma once

#include "cash/caisse.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QList>
#include <optional>

class QToolButton;

namespace zelvan {

class CaisseService;
class HistoriqueCaissesModele;
class ModelCardListView;
class ZelvanModuleScaffold;

// Every register session of the active establishment, the latest opening first, with its
// amounts and, once closed, the count, the variance and the closing time. A session opens
// its detail; the list reloads when the detail closes.
class HistoriqueCaissesPage : public Page {
    Q_OBJECT
public:
    explicit HistoriqueCaissesPage(CaisseService& caisse, QWidget* parent = nullptr);

    const QList<Caisse>& sessions() const;
    ModelCardListView* liste() const { return m_liste; }
    HistoriqueCaissesModele* modele() const { return m_modele; }
    // True from a request until its sessions (or its failure) arrive from the worker.
    bool chargement() const { return m_chargement; }
    void charger();
    void ouvrirDetail(qint64 caisseId);

protected:
    void retranslate() override;

private:
    void afficher();

    CaisseService& m_caisse;
    HistoriqueCaissesModele* m_modele;
    bool m_chargement = true;
    // A refresh overtakes a read still on its way.
    DernierGagnant m_lecture;
    std::optional<QString> m_erreur;
    ZelvanModuleScaffold* m_cadre;
    ModelCardListView* m_liste;
    QToolButton* m_rafraichir;
};

} // namespace zelvan
