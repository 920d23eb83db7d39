#include "cash/ui/historique_caisses_page.h"

#include "cash/caisse_service.h"
#include "cash/ui/detail_caisse_page.h"
#include "cash/ui/historique_caisses_modele.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
} // namespace

HistoriqueCaissesPage::HistoriqueCaissesPage(CaisseService& caisse, QWidget* parent)
    : Page(parent), m_caisse(caisse) {
    setObjectName(QStringLiteral("historique-caisses-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_rafraichir = m_cadre->addAction(QStringLiteral("register-history-refresh"),
                                      Glyphes::icone(Glyphes::Glyphe::Actualiser, Qt::white),
                                      QStringLiteral("Actualiser"), [this] { charger(); });
    m_liste = new ModelCardListView(760);
    m_liste->setObjectName(QStringLiteral("register-history-list"));
    m_modele = new HistoriqueCaissesModele(this);
    m_liste->setModele(m_modele);
    m_liste->setIconeErreur(G::ErreurContour, QColor::fromRgb(ModuleTheme::error), 48);
    m_liste->setIconeVide(G::Historique, QColor::fromRgb(ModuleTheme::onSurfaceVariant), 64);
    connect(m_liste, &ModelCardListView::reessayer, this, &HistoriqueCaissesPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, [this](int ligne) {
        if (ligne >= 0 && ligne < m_modele->sessions().size() && m_modele->sessions().at(ligne).id) {
            ouvrirDetail(*m_modele->sessions().at(ligne).id);
        }
    });
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

void HistoriqueCaissesPage::retranslate() {
    m_cadre->setTitle(selon("Historique des caisses", "Register history"));
    m_rafraichir->setToolTip(selon("Actualiser", "Refresh"));
    m_rafraichir->setAccessibleName(m_rafraichir->toolTip());
    m_modele->rafraichir();
    afficher();
}

const QList<Caisse>& HistoriqueCaissesPage::sessions() const {
    return m_modele->sessions();
}

void HistoriqueCaissesPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    CaisseService& caisse = m_caisse;
    m_lecture.lancer<QList<Caisse>>(
        this, [&caisse] { return caisse.recupererHistoriqueCaisses(); },
        [this](const QList<Caisse>& sessions) {
            m_modele->remplacer(sessions);
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_erreur = BackgroundTask::message(std::move(erreur));
            m_chargement = false;
            afficher();
        });
}

void HistoriqueCaissesPage::afficher() {
    m_rafraichir->setEnabled(!m_chargement);
    if (m_chargement) {
        m_liste->afficherChargement();
    } else if (m_erreur) {
        m_liste->afficherErreur(selon("Impossible de charger l’historique.", "Unable to load the history.") +
                                    QStringLiteral("\n") + *m_erreur,
                                selon("Réessayer", "Retry"));
    } else if (m_modele->sessions().isEmpty()) {
        m_liste->afficherVide(selon("Aucun historique de caisse", "No register history") +
                              QStringLiteral("\n") +
                              selon("Les sessions de caisse ouvertes et clôturées apparaîtront ici.",
                                    "Open and closed register sessions will appear here."));
    } else {
        m_liste->afficherElements();
    }
}

void HistoriqueCaissesPage::ouvrirDetail(qint64 caisseId) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    QPointer<HistoriqueCaissesPage> pageVivante(this);
    navigateur->push(new DetailCaissePage(m_caisse, caisseId), [pageVivante](const QVariant&) {
        if (pageVivante) {
            pageVivante->charger();
        }
    });
}

} // namespace zelvan
