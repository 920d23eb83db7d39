/*
 * Shows the suppliers that match a search and opens the statement of the one picked. charger()
 * raises m_chargement and hands the search to m_chargementListe, whose two callbacks write the
 * outcome into the model or into m_erreur and then call afficher(). That method picks what the
 * list shows from m_chargement, m_premierCharge, m_erreur and the model's row count, so these must
 * be up to date before it is called. The model keeps the rows and builds each card's texts on
 * request.
 */
#include "supplier_accounts/ui/releves_fournisseurs_page.h"

#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
// Shared by contenu(), which announces the side of the picture, and vignette(), which draws it, so
// that the two agree.
constexpr int kCoteAvatar = 40;
const QColor kTeinte(0x00, 0x79, 0x6B);
} // namespace

void FournisseursReleveModele::afficher(QList<FournisseurReleve> fournisseurs) {
    beginResetModel();
    m_fournisseurs = std::move(fournisseurs);
    endResetModel();
}

int FournisseursReleveModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_fournisseurs.size());
}

ContenuCarte FournisseursReleveModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_fournisseurs.size())
        return c;
    const FournisseurReleve& f = m_fournisseurs.at(ligne);
    c.titre = f.nom;
    // A telephone of spaces only says nothing either.
    const QString telephone = f.telephone.trimmed().isEmpty()
                                  ? Page::selon("Téléphone non renseigné", "Phone number not provided")
                                  : f.telephone;
    c.lignes << LigneCarte{
        {SegmentCarte{telephone, QColor::fromRgb(ModuleTheme::onSurfaceVariant), false, false, {}}}, 1, 9.5};
    c.coteVignette = kCoteAvatar;
    c.actions << ActionCarte{QStringLiteral("ouvrir"),
                             Glyphes::icone(G::Chevron, QColor::fromRgb(ModuleTheme::onSurfaceVariant)),
                             Page::selon("Voir le relevé", "View statement")};
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

QPixmap FournisseursReleveModele::vignette(int ligne) const {
    if (ligne < 0 || ligne >= m_fournisseurs.size())
        return {};
    return Glyphes::pastilleTeintee(G::Camion, kTeinte, kCoteAvatar);
}

RelevesFournisseursPage::RelevesFournisseursPage(ServicesPagesReleves services, Horloge& horloge,
                                                 QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_horloge(horloge) {
    setObjectName(QStringLiteral("releves-fournisseurs-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(960);
    m_liste->setObjectName(QStringLiteral("supplier-statements-list"));
    m_modele = new FournisseursReleveModele(this);
    m_liste->setModele(m_modele);
    m_liste->setIconeVide(G::Camion, QColor(0x90, 0xA4, 0xAE), 56);
    connect(m_liste, &ModelCardListView::carteActivee, this, &RelevesFournisseursPage::ouvrirReleve);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this,
            [this](int ligne, const QString&) { ouvrirReleve(ligne); });
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("supplier-statements-search"));
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    m_liste->ajouterEntete(m_recherche);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // retranslate() uses m_cadre, m_recherche and m_modele, and charger() reads the text of
    // m_recherche, so both calls come once all of them exist.
    connectRetranslation();
    charger();
}

void RelevesFournisseursPage::retranslate() {
    m_cadre->setTitle(selon("Relevés fournisseurs", "Supplier statements"));
    m_recherche->setIndication(selon("Rechercher un fournisseur", "Search for a supplier"));
    // Card texts are chosen by language in contenu(), so the same rows go through a model reset to
    // be asked for again. The parameter is taken by value: the list is copied before the member is
    // overwritten.
    m_modele->afficher(m_modele->fournisseurs());
    afficher();
}

void RelevesFournisseursPage::charger() {
    m_chargement = true;
    afficher();
    // Without a search function the load ends at once: with no error and no rows, afficher() falls
    // through to the empty message, and m_chargementsTermines does not move.
    if (!m_services.rechercher) {
        m_chargement = false;
        afficher();
        return;
    }
    // The work captures copies of the function and the text, not the page, so it does not read the
    // page's members or the search field while it runs.
    ServicesPagesReleves::RechercheFournisseurs rechercher = m_services.rechercher;
    const QString texte = m_recherche->text().trimmed();
    m_chargementListe.lancer<QList<FournisseurReleve>>(
        this, [rechercher, texte] { return rechercher(texte); },
        [this](const QList<FournisseurReleve>& liste) {
            m_chargement = false;
            m_premierCharge = true;
            m_erreur.reset();
            ++m_chargementsTermines;
            m_modele->afficher(liste);
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // m_premierCharge is left as it was: if no load has succeeded yet, the next one shows
            // the progress circle again. The model also keeps its earlier rows, which is why
            // afficher() tests m_erreur before the row count.
            m_chargement = false;
            ++m_chargementsTermines;
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

void RelevesFournisseursPage::afficher() {
    // Only the first load shows the progress circle; later ones answer behind the list.
    if (m_chargement && !m_premierCharge)
        m_liste->afficherChargement();
    else if (m_chargement)
        return;
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur);
    else if (m_modele->rowCount() == 0)
        m_liste->afficherVide(selon("Aucun fournisseur disponible.", "No supplier available."));
    else
        m_liste->afficherElements();
}

void RelevesFournisseursPage::ouvrirReleve(int ligne) {
    Navigator* navigateur = Navigator::of(this);
    // at() requires a valid index, so the row is checked against the model first; without a
    // navigator nothing opens.
    if (!navigateur || ligne < 0 || ligne >= m_modele->rowCount())
        return;
    navigateur->push(new ReleveFournisseurPage(m_services, m_modele->fournisseurs().at(ligne).id, m_horloge));
}

} // namespace zelvan
