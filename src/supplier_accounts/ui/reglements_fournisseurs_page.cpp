/*
 * Lists supplier settlements as cards and opens the detail of the one activated. The search is
 * done by the service: a change of text starts a new load with that text, and the rows that come
 * back replace the model's list. The display method chooses what the list shows from the loading
 * flag, the error and the row count, so these must be up to date before it is called. Coming back
 * from a detail page loads the list again.
 */
#include "supplier_accounts/ui/reglements_fournisseurs_page.h"

#include "payments/modes_paiement.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/ui/detail_reglement_fournisseur_page.h"
#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

// The list is taken by value, so retranslate() can hand the model its own list back to force a
// reset without reading from what is being replaced.
void ReglementsFournisseursModele::afficher(QList<ReglementFournisseur> reglements) {
    beginResetModel();
    m_reglements = std::move(reglements);
    endResetModel();
}

int ReglementsFournisseursModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_reglements.size());
}

ContenuCarte ReglementsFournisseursModele::contenu(int ligne) const {
    ContenuCarte c;
    // A row out of range gives an empty card instead of reaching at(), which requires a valid
    // index.
    if (ligne < 0 || ligne >= m_reglements.size())
        return c;
    const ReglementFournisseur& r = m_reglements.at(ligne);
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const QColor texte = QColor::fromRgb(ModuleTheme::onSurface);
    c.titre = r.reference;
    // The badge carries the amount here; the status goes into the last line, in its own colour.
    c.badge = BadgeCarte{AffichageFournisseurs::montant(r.montant), QColor::fromRgb(ModuleTheme::primary)};
    c.lignes << LigneCarte{{SegmentCarte{r.fournisseurNomHistorique, texte, true, false, {}}}};
    c.lignes << LigneCarte{
        {SegmentCarte{QStringLiteral("Bon ") + r.bonAchatReference + QStringLiteral(" · ") +
                          ModesPaiement::libellePage(r.modePaiement, Page::francais()),
                      gris,
                      false,
                      false,
                      {}}},
        1,
        9.5};
    // Two segments, because the date stays grey while the status is bold and coloured.
    c.lignes << LigneCarte{
        {SegmentCarte{
             AffichageFournisseurs::date(r.dateReglement) + QStringLiteral(" · "), gris, false, false, {}},
         SegmentCarte{r.statut, AffichageFournisseurs::couleurStatut(r.statut), true, false, {}}},
        1,
        9.5};
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

ReglementsFournisseursPage::ReglementsFournisseursPage(ServicesPagesFournisseurs services, QWidget* parent)
    : Page(parent), m_services(services) {
    setObjectName(QStringLiteral("reglements-fournisseurs-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(960);
    m_liste->setObjectName(QStringLiteral("supplier-payments-list"));
    m_modele = new ReglementsFournisseursModele(this);
    m_liste->setModele(m_modele);
    m_liste->setIconeVide(Glyphes::Glyphe::Recu, QColor(0x90, 0xA4, 0xAE), 56);
    connect(m_liste, &ModelCardListView::carteActivee, this, &ReglementsFournisseursPage::ouvrirDetail);
    connect(m_liste, &ModelCardListView::reessayer, this, &ReglementsFournisseursPage::charger);
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("supplier-payments-search"));
    // The rows are not filtered locally: a change of text asks the service again.
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    m_liste->ajouterEntete(m_recherche);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // Comes after the model and the search field are created, since both retranslate() and
    // charger() use them.
    connectRetranslation();
    charger();
}

void ReglementsFournisseursPage::retranslate() {
    m_cadre->setTitle(selon("Règlements fournisseurs", "Supplier payments"));
    m_recherche->setIndication(
        selon("Référence, fournisseur ou bon d’achat", "Reference, supplier or purchase bill"));
    // The same rows go back in, because their mode labels and other wording depend on the language
    // and a reset makes views read them again.
    m_modele->afficher(m_modele->reglements());
    afficher();
}

void ReglementsFournisseursPage::charger() {
    // The old error is cleared before the task starts, so a retry that succeeds is not followed by
    // the earlier message.
    m_erreur.reset();
    m_chargement = true;
    afficher();
    ReglementFournisseurService& service = m_services.reglements;
    // Read now and captured by value, so the task does not reach into the search field.
    const QString texte = m_recherche->text();
    m_chargementListe.lancer<QList<ReglementFournisseur>>(
        this, [&service, texte] { return service.lister(texte); },
        [this](const QList<ReglementFournisseur>& liste) {
            // The flag has to fall before afficher() runs, which would otherwise return early and
            // leave the list as it was. m_premierCharge is set on success only, so a retry after a
            // failed first load shows the progress circle again.
            m_chargement = false;
            m_premierCharge = true;
            ++m_chargementsTermines;
            m_modele->afficher(liste);
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // The model keeps its previous rows on failure, but the error is shown in their place
            // until a later load succeeds.
            m_chargement = false;
            ++m_chargementsTermines;
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

// While a later load runs, whatever was on show stays, be it cards, the empty message or an error.
// Testing the flag first also keeps an empty model from reading as "no settlement" before the
// first answer.
void ReglementsFournisseursPage::afficher() {
    // Only the first load shows the progress circle; later ones answer behind the list.
    if (m_chargement && !m_premierCharge)
        m_liste->afficherChargement();
    else if (m_chargement)
        return;
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    else if (m_modele->rowCount() == 0)
        m_liste->afficherVide(selon("Aucun règlement fournisseur.", "No supplier payment."));
    else
        m_liste->afficherElements();
}

void ReglementsFournisseursPage::ouvrirDetail(int ligne) {
    Navigator* navigateur = Navigator::of(this);
    // The range is tested before at() is reached, and the id last, because the detail page is
    // opened by id; a settlement without one does not open.
    if (!navigateur || ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->reglements().at(ligne).id)
        return;
    // Becomes null if this page is destroyed before the detail closes, and the callback then does
    // nothing.
    QPointer<ReglementsFournisseursPage> page(this);
    // The reload happens whatever the detail page returns, and it keeps the current search because
    // charger() reads the field again.
    navigateur->push(new DetailReglementFournisseurPage(m_services, *m_modele->reglements().at(ligne).id),
                     [page](const QVariant&) {
                         if (page)
                             page->charger();
                     });
}

} // namespace zelvan
