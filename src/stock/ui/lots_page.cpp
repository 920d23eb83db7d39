/*
 * Shows the lots under a four-figure summary and leads to the pages that open or add one. charger
 * fetches the lots through a background task, its callbacks put them in the model or keep an
 * error, and afficher then picks what the list shows from m_chargement, m_erreur and the row
 * count. The detail and add pages are pushed on the navigator, and their return triggers a new
 * load when data may have changed. The summary is counted from the model each time, so it has no
 * state of its own to keep in step.
 */
#include "stock/ui/lots_page.h"

#include "core/horloge.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "stock/lot_service.h"
#include "stock/ui/ajouter_lot_page.h"
#include "stock/ui/detail_lot_page.h"
#include "stock/ui/lots_modele.h"
#include "stock/ui/vue_icone_stock.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QDate>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvan {

// Builds all widgets before the final charger, because afficher writes to the four figures and to
// the list straight away.
LotsPage::LotsPage(LotService& lots, PerteStockService& pertes, ProduitService& produits,
                   SecurityContextService& securite, Horloge& horloge, QWidget* parent)
    : Page(parent), m_lots(lots), m_pertes(pertes), m_produits(produits), m_securite(securite),
      m_horloge(horloge) {
    setObjectName(QStringLiteral("lots-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView;
    m_liste->setObjectName(QStringLiteral("lots-list"));
    m_modele = new LotsModele(this);
    m_liste->setModele(m_modele);

    auto* resume = new Card;
    resume->setObjectName(QStringLiteral("lots-summary"));
    const QColor primaire = QColor::fromRgb(ModuleTheme::primary);
    QColor fond = primaire;
    fond.setAlphaF(0.10F);
    resume->setCouleurs(fond, Qt::transparent);
    resume->contenu()->setContentsMargins(16, 14, 16, 14);
    auto* ligne = new QHBoxLayout;
    // Column order is a contract: total, active, expired, depleted, as in the list returned by
    // resume and the labels in retranslate. The equal stretch gives the four columns the same
    // width.
    for (int i = 0; i < 4; ++i) {
        auto* colonne = new QVBoxLayout;
        colonne->setSpacing(2);
        auto* chiffre = new StyledLabel(QStringLiteral("0"));
        chiffre->setObjectName(QStringLiteral("lots-summary-value-%1").arg(i));
        chiffre->setTaille(18, QFont::Bold);
        chiffre->setAlignment(Qt::AlignCenter);
        auto* libelle = new StyledLabel({}, StyledLabel::Role::Secondaire);
        libelle->setAlignment(Qt::AlignCenter);
        colonne->addWidget(chiffre);
        colonne->addWidget(libelle);
        ligne->addLayout(colonne, 1);
        m_chiffres << chiffre;
        m_libelles << libelle;
    }
    resume->contenu()->addLayout(ligne);
    m_liste->ajouterEntete(resume);
    m_cadre->setBody(m_liste);

    m_ajouter = new QPushButton;
    m_ajouter->setObjectName(QStringLiteral("lots-add"));
    m_ajouter->setIcon(Glyphes::icone(Glyphes::Glyphe::Plus, Qt::white));
    m_ajouter->setIconSize(QSize(20, 20));
    m_cadre->setFloatingActionButton(m_ajouter);
    m_ajouter->setFixedSize(170, 52);
    connect(m_ajouter, &QPushButton::clicked, this, &LotsPage::ajouter);
    // Run once now and again at each session change, so the button follows the rights of the
    // current user without rebuilding the page.
    const auto majAjouter = [this] { m_ajouter->setVisible(m_securite.peut(QStringLiteral("lots.gerer"))); };
    majAjouter();
    connect(&m_securite.session(), &AuthSessionNotifier::changed, this, majAjouter);

    connect(m_liste, &ModelCardListView::reessayer, this, &LotsPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, &LotsPage::ouvrir);
    // The cards offer a single action, so its identifier is ignored and the button does the same
    // as activating the card.
    connect(m_liste, &ModelCardListView::actionDeclenchee, this,
            [this](int ligneIndex, const QString&) { ouvrir(ligneIndex); });

    layout->addWidget(new PermissionGuard(QStringLiteral("lots.voir"), m_cadre, m_securite));
    connectRetranslation();
    charger();
}

// The cards and the state message are composed in the language of the moment, so both must be
// produced again here: rafraichir for the cards, afficher for the loading, error or empty state.
void LotsPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Lots"), QStringLiteral("Batches")));
    const QString ajouter = selon(QStringLiteral("Ajouter un lot"), QStringLiteral("Add batch"));
    m_ajouter->setText(ajouter);
    m_ajouter->setAccessibleName(ajouter);
    const QStringList libelles = {QStringLiteral("Total"),
                                  selon(QStringLiteral("Actif"), QStringLiteral("Active")),
                                  selon(QStringLiteral("Expirés"), QStringLiteral("Expired")),
                                  selon(QStringLiteral("Épuisés"), QStringLiteral("Depleted"))};
    for (int i = 0; i < 4; ++i) {
        m_libelles[i]->setText(libelles[i]);
        m_chiffres[i]->setAccessibleName(libelles[i]);
    }
    m_modele->rafraichir();
    afficher();
}

// Clears the old error and shows the loading state before starting. The work captures the service
// alone and touches neither the model nor the widgets; these change in the two callbacks.
void LotsPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    BackgroundTask::lancer<QList<Lot>>(
        this, [&lots = m_lots] { return lots.recupererLots(); },
        [this](const QList<Lot>& lus) {
            // The day is read when the lots arrive, so the badges are judged at the date of this
            // load and not at the opening of the page.
            m_modele->remplacer(lus, m_horloge.aujourdhui());
            m_chargement = false;
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // The list already shown stays, and the summary keeps counting it.
            m_erreur = BackgroundTask::message(erreur);
            // The flag must drop before afficher, which tests loading first and would otherwise
            // keep hiding the error.
            m_chargement = false;
            afficher();
        });
}

// Counts by the stored status and compares no date. A lot with another status counts in the total
// alone, so the last three figures may add up to less than the first: statuses actif, actif,
// expire, epuise and one unknown give 5, 2, 1, 1.
QList<int> LotsPage::resume() const {
    int actifs = 0;
    int expires = 0;
    int epuises = 0;
    for (const Lot& lot : m_modele->lots()) {
        actifs += lot.statut == QLatin1String("actif") ? 1 : 0;
        expires += lot.statut == QLatin1String("expire") ? 1 : 0;
        epuises += lot.statut == QLatin1String("epuise") ? 1 : 0;
    }
    return {static_cast<int>(m_modele->lots().size()), actifs, expires, epuises};
}

// Refreshes the figures in every state, then applies a priority: loading, then error, then empty,
// then the cards. An error therefore takes the place of the empty message when no lot was ever
// loaded.
void LotsPage::afficher() {
    const QList<int> chiffres = resume();
    for (int i = 0; i < 4; ++i) {
        m_chiffres[i]->setText(QString::number(chiffres[i]));
    }
    if (m_chargement) {
        m_liste->afficherChargement();
    } else if (m_erreur) {
        m_liste->afficherErreur(avecRaison(selon(QStringLiteral("Impossible de charger les lots."),
                                                 QStringLiteral("Unable to load batches.")),
                                           *m_erreur),
                                selon(QStringLiteral("Réessayer"), QStringLiteral("Retry")));
    } else if (m_modele->rowCount() == 0) {
        m_liste->afficherVide(selon(QStringLiteral("Aucun lot enregistré pour le moment."),
                                    QStringLiteral("No batches recorded yet.")));
    } else {
        m_liste->afficherElements();
    }
}

// Ignores a row outside the model, or a lot without an identifier, since the detail page loads by
// identifier. The range is tested first because at() requires a valid index.
void LotsPage::ouvrir(int ligne) {
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->lots().at(ligne).id) {
        return;
    }
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    QPointer<LotsPage> pageVivante(this);
    // Reloads whatever the result, because the detail page can change a quantity or record a loss
    // without closing with true.
    navigateur->push(
        new DetailLotPage(*m_modele->lots().at(ligne).id, m_lots, m_pertes, m_securite, m_horloge),
        [pageVivante](const QVariant&) {
            if (pageVivante) {
                pageVivante->charger();
            }
        });
}

void LotsPage::ajouter() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur) {
        return;
    }
    // The callback may run after this page is destroyed, so it holds a guarded pointer, which
    // becomes null, instead of this.
    QPointer<LotsPage> pageVivante(this);
    navigateur->push(
        new AjouterLotPage(m_lots, m_produits, m_horloge), [pageVivante](const QVariant& resultat) {
            // An empty result converts to false, so leaving the form without saving shows no
            // message and starts no load.
            if (pageVivante && resultat.toBool()) {
                MessageBar::show(pageVivante,
                                 selon(QStringLiteral("Lot enregistré."), QStringLiteral("Batch saved.")),
                                 MessageBar::Kind::Success);
                pageVivante->charger();
            }
        });
}

} // namespace zelvan
