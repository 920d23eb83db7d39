/*
 * Shows the purchase history and loads it page by page through background tasks. A full load
 * replaces the model and stores the cursor of the next page; nearing the end of the list uses that
 * cursor to append more. Both paths compare the generation number they started with to the current
 * one before touching the page, so a late answer cannot overwrite a newer load. What the list
 * shows is chosen in one place from the loading flag, the error and the records. A session change
 * recomputes the buttons and reloads, since rights decide both.
 */
#include "purchasing/ui/achats_page.h"

#include "purchasing/ui/achats_modele.h"
#include "purchasing/ui/detail_achat_page.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

AchatsPage::AchatsPage(AchatService& achats, SecurityContextService& securite, QWidget* parent)
    : Page(parent), m_achats(achats), m_securite(securite) {
    setObjectName(QStringLiteral("achats-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The lambda reads the factory member when the button is pressed, so the factory can be set
    // after construction. The text given here is replaced in retranslate.
    m_receptionRapide = m_cadre->addAction(
        QStringLiteral("purchases-quick-receipt"), Glyphes::icone(Glyphes::Glyphe::Scanner, Qt::white),
        QStringLiteral("Réception rapide"), [this] { ouvrir(m_fabriqueReceptionRapide); });
    m_liste = new ModelCardListView(820);
    m_liste->setObjectName(QStringLiteral("purchases-list"));
    m_modele = new AchatsModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::reessayer, this, &AchatsPage::charger);
    connect(m_liste, &ModelCardListView::finApprochee, this, &AchatsPage::chargerSuite);
    connect(m_liste, &ModelCardListView::carteActivee, this, &AchatsPage::ouvrirDetail);
    m_cadre->setBody(m_liste);
    m_nouvelAchat = new QPushButton;
    m_nouvelAchat->setObjectName(QStringLiteral("purchases-new"));
    m_nouvelAchat->setIcon(Glyphes::icone(Glyphes::Glyphe::AjoutBoite, Qt::white));
    m_nouvelAchat->setIconSize(QSize(24, 24));
    m_cadre->setFloatingActionButton(m_nouvelAchat);
    m_nouvelAchat->setFixedSize(190, ModuleTheme::floatingActionSize);
    connect(m_nouvelAchat, &QPushButton::clicked, this, [this] { ouvrir(m_fabriqueNouvelAchat); });
    // Rights change with the session: the entries and the amounts follow.
    connect(&m_securite.session(), &AuthSessionNotifier::changed, this, [this] {
        // The buttons are updated at once, without waiting for the reload that follows.
        majEntrees();
        charger();
    });
    layout->addWidget(new PermissionGuard(QStringLiteral("achats.voir"), m_cadre, m_securite));
    connectRetranslation();
    // No factory is set yet, so both buttons start hidden; each setter calls majEntrees again.
    majEntrees();
    charger();
}

// Both rights are needed: one to create purchases and one to see purchase prices, since the opened
// pages work with those prices.
bool AchatsPage::peutAcheter() const {
    return m_securite.peut(QStringLiteral("achats.creer")) &&
           m_securite.peut(QStringLiteral("finances.prix_achat"));
}

void AchatsPage::setFabriqueNouvelAchat(FabriquePage fabrique) {
    m_fabriqueNouvelAchat = std::move(fabrique);
    majEntrees();
}

void AchatsPage::setFabriqueReceptionRapide(FabriquePage fabrique) {
    m_fabriqueReceptionRapide = std::move(fabrique);
    majEntrees();
}

void AchatsPage::majEntrees() {
    m_nouvelAchat->setVisible(m_fabriqueNouvelAchat && peutAcheter());
    m_receptionRapide->setVisible(m_fabriqueReceptionRapide && peutAcheter());
}

void AchatsPage::ouvrir(const FabriquePage& fabrique) {
    auto* nav = Navigator::of(this);
    // The right is checked again on the click, and a page outside a navigator or without a factory
    // does nothing.
    if (!nav || !fabrique || !peutAcheter())
        return;
    // This page may be destroyed before the pushed one closes, so the callback goes through a
    // QPointer that then turns null.
    QPointer<AchatsPage> moi(this);
    nav->push(fabrique(), [moi](const QVariant& resultat) {
        // A page closed without saving gives an empty QVariant, which toBool reads as false, so no
        // reload is made.
        if (moi && resultat.toBool())
            moi->charger();
    });
}

void AchatsPage::retranslate() {
    m_cadre->setTitle(selon("Gestion des achats", "Purchase management"));
    m_nouvelAchat->setText(selon("Nouvel achat", "New purchase"));
    m_nouvelAchat->setAccessibleName(m_nouvelAchat->text());
    m_receptionRapide->setToolTip(selon("Réception rapide", "Quick receipt"));
    m_receptionRapide->setAccessibleName(m_receptionRapide->toolTip());
    m_modele->rafraichir();
    // During a load the state is left alone: the load calls afficher itself when it ends, with the
    // language active by then.
    if (!m_chargement)
        afficher();
}

void AchatsPage::charger() {
    // If this load is number 4 and another starts meanwhile as number 5, the answer to 4 finds 5
    // in m_generation and returns without changing anything.
    const int generation = ++m_generation;
    m_chargement = true;
    // A next-page read that is still running belongs to the old generation and will return before
    // clearing this flag. Left set, it would block every later call of chargerSuite.
    m_suiteEnCours = false;
    m_erreur.reset();
    m_liste->afficherChargement();
    // Nothing is read until the user may see it.
    if (!m_securite.peut(QStringLiteral("achats.voir"))) {
        // Records read under an earlier session are removed too, not just hidden, and the cursor
        // goes with them.
        m_modele->remplacer({}, false);
        m_suivant.reset();
        m_chargement = false;
        afficher();
        return;
    }
    // The worker's lambda captures the service and not the page, so it never touches page members
    // from another thread.
    AchatService& achats = m_achats;
    BackgroundTask::lancer<PageAchats>(
        this, [&achats] { return achats.recupererPageAchats(taillePage); },
        [this, generation](const PageAchats& page) {
            if (generation != m_generation)
                return;
            // The flag for visible amounts comes with the page of records, so the cards match what
            // was read rather than a right checked later.
            m_modele->remplacer(page.achats, page.montantsVisibles);
            m_suivant = page.suivant;
            m_chargement = false;
            afficher();
        },
        [this, generation](std::exception_ptr erreur) {
            if (generation != m_generation)
                return;
            m_modele->remplacer({}, false);
            m_suivant.reset();
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

void AchatsPage::chargerSuite() {
    // No cursor means the last page has been reached. After an error only a full reload goes on,
    // because charger is what clears m_erreur.
    if (m_chargement || m_suiteEnCours || !m_suivant || m_erreur)
        return;
    m_suiteEnCours = true;
    m_liste->setChargementSuite(true);
    // The number is read, not incremented: the next page belongs to the current load and is
    // dropped if a reload starts.
    const int generation = m_generation;
    // Copied by value, since a reload can reset or replace m_suivant while the worker still needs
    // the cursor.
    const CurseurAchat apres = *m_suivant;
    AchatService& achats = m_achats;
    BackgroundTask::lancer<PageAchats>(
        this, [&achats, apres] { return achats.recupererPageAchats(taillePage, apres); },
        [this, generation](const PageAchats& page) {
            if (generation != m_generation)
                return;
            m_suiteEnCours = false;
            m_liste->setChargementSuite(false);
            m_suivant = page.suivant;
            m_modele->ajouter(page.achats);
        },
        [this, generation](std::exception_ptr erreur) {
            if (generation != m_generation)
                return;
            m_suiteEnCours = false;
            m_liste->setChargementSuite(false);
            // Dropping the cursor means the retry cannot resume here; it runs charger, which
            // starts again from the first page.
            m_suivant.reset();
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

void AchatsPage::afficher() {
    // The order matters: a failed load also empties the model, so the error must be tested before
    // the empty list or the failure would read as no purchases.
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    else if (m_modele->achats().isEmpty())
        m_liste->afficherVide(selon("Aucun achat enregistré", "No purchases recorded"));
    else
        m_liste->afficherElements();
}

void AchatsPage::ouvrirDetail(int ligne) {
    // The model's flag tells what was true at the load, the right what is true now; both must hold
    // before prices are opened.
    if (ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->montantsVisibles() ||
        !m_securite.peut(QStringLiteral("finances.prix_achat")))
        return;
    if (auto* nav = Navigator::of(this)) {
        auto* detail = new DetailAchatPage(m_modele->achats().at(ligne), m_achats, m_securite);
        if (m_etiquettes)
            detail->setOuvrirEtiquettes(DetailAchatPage::etiquettesDepuis(m_etiquettes));
        nav->push(detail);
    }
}

} // namespace zelvan
