/*
 * Shows one customer's sheet: an identity card and a statistics card in the header of a list whose
 * rows come from the first section's model. charger() gathers the customer, the figures and the
 * sections' reads in a background task, and its completion callback copies them into the page.
 * afficher() then picks the loading, error, empty or list state from m_chargement, m_erreur and
 * m_client, and rebuilds both cards. An edit or a change made through a section's row leads back
 * to charger(), while a successful deletion ends with terminer().
 */
#include "customers/ui/detail_client_page.h"

#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "customers/client_service.h"
#include "customers/ui/ajouter_client_page.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_model.h"
#include "ui/lists/etats_liste.h"
#include "ui/lists/list_tile_card.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/section_fiche.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

// Below this width the statistics card goes under the identity card.
constexpr int kLargeurCartes = 720;
constexpr int kColonneLibelle = 110;

// What one load brings back. The task fills this instead of the page's members, and the completion
// callback copies it over in one go once every read has succeeded.
struct FicheChargee {
    Client client;
    // The sections' reads, applied with the sheet's, in the sections' order.
    QList<SectionFiche::Application> sections;
    double total = 0.0;
    double benefice = 0.0;
    qint64 articles = 0;
    std::optional<QString> derniereVisite;
};

QLabel* texte(const QString& contenu, qreal taille = 10.5, QFont::Weight poids = QFont::Normal,
              QRgb couleur = ModuleTheme::onSurface) {
    auto* l = new QLabel(contenu);
    // Names and observations are typed by users: as plain text, a value such as "<b>" shows as
    // written instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    FormStyle::appliquerPolice(l, taille, poids);
    FormStyle::appliquerCouleurTexte(l, QColor::fromRgb(couleur));
    return l;
}

Card* carte(const QString& nom) {
    auto* c = new Card;
    c->setObjectName(nom);
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(16, 14, 16, 14);
    c->contenu()->setSpacing(10);
    return c;
}

// Empties a layout, nested layouts included, so that a card can be filled again. For a nested
// layout the item is the layout itself, so the last line deletes it; for a widget it deletes just
// the wrapper.
void vider(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater() waits for the event loop, so without hiding it first the old label
            // could still be seen among the new ones.
            w->hide();
            w->deleteLater();
        } else if (QLayout* l = item->layout()) {
            // Deleting a layout does not delete the widgets it arranges, so they are removed
            // first; otherwise they would stay behind as children of the card.
            vider(l);
        }
        delete item;
    }
}

} // namespace

DetailClientPage::DetailClientPage(qint64 clientId, ClientService& clients, SecurityContextService& securite,
                                   QList<SectionFiche*> sections, QWidget* parent)
    : Page(parent), m_id(clientId), m_clients(clients), m_securite(securite),
      m_sections(std::move(sections)) {
    // The page takes ownership of the sections, which are destroyed with it.
    for (SectionFiche* section : m_sections)
        section->setParent(this);
    setObjectName(QStringLiteral("detail-client-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_modifier = m_cadre->addAction(QStringLiteral("customer-edit"),
                                    Glyphes::icone(Glyphes::Glyphe::Modifier, Qt::white),
                                    QStringLiteral("Modifier"), [this] { modifier(); });
    m_supprimer = m_cadre->addAction(QStringLiteral("customer-delete"),
                                     Glyphes::icone(Glyphes::Glyphe::Corbeille, Qt::white),
                                     QStringLiteral("Supprimer"), [this] { supprimer(); });

    m_liste = new ModelCardListView(960);
    m_liste->setObjectName(QStringLiteral("customer-sales-history"));
    // The error state of the page: an error icon above the message and "Réessayer".
    if (auto* etats = m_liste->findChild<EtatsListe*>())
        etats->setIconeErreur(Glyphes::Glyphe::Erreur, QColor::fromRgb(ModuleTheme::error), 48);
    // The list shows the cards of the first section; the others contribute their reads and
    // figures. Without any section the list is given no model.
    if (CardListModel* cartes = modele())
        m_liste->setModele(cartes);
    connect(m_liste, &ModelCardListView::reessayer, this, &DetailClientPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, &DetailClientPage::activerCarte);

    m_entete = new QWidget;
    m_entete->setObjectName(QStringLiteral("customer-header"));
    auto* colonne = new QVBoxLayout(m_entete);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(12);
    m_cartes = new QGridLayout;
    m_cartes->setContentsMargins(0, 0, 0, 0);
    m_cartes->setSpacing(12);
    m_fiche = carte(QStringLiteral("customer-identity"));
    m_statistiques = carte(QStringLiteral("customer-statistics"));
    colonne->addLayout(m_cartes);
    m_colonneEntete = colonne;
    m_titreHistorique = texte(QString(), 13, QFont::Bold);
    m_titreHistorique->setObjectName(QStringLiteral("customer-history-title"));
    colonne->addWidget(m_titreHistorique);
    // The header's own width decides how the cards are placed, so its resize events are the ones
    // watched.
    m_entete->installEventFilter(this);
    m_liste->ajouterEntete(m_entete);

    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    disposerCartes();
    connectRetranslation();
    // Comes last because it disables the buttons and puts the list in its loading state at once,
    // so both must already exist.
    charger();
}

// Stores the callback and, the first time it is set with the right to see the documents, adds the
// card that triggers it. A later call replaces the callback but keeps the existing card; with an
// empty callback, a click on that card does nothing.
void DetailClientPage::setOuvrirDocuments(OuvrirDocuments ouvrir) {
    m_ouvrirDocuments = std::move(ouvrir);
    if (!m_ouvrirDocuments || m_carteDocuments ||
        !m_securite.peut(PermissionsApplication::documentsClientsVoir))
        return;
    m_carteDocuments = new ListTileCard;
    m_carteDocuments->setObjectName(QStringLiteral("customer-documents"));
    m_carteDocuments->setGlyphe(Glyphes::Glyphe::Document);
    m_carteDocuments->setChevron(true);
    m_carteDocuments->setActivable(true);
    connect(m_carteDocuments, &ListTileCard::active, this, &DetailClientPage::ouvrirDocuments);
    // Under the identity and the figures, above the sales.
    m_colonneEntete->insertWidget(m_colonneEntete->indexOf(m_titreHistorique), m_carteDocuments);
    // The new card has no texts until this call sets them.
    retranslate();
}

void DetailClientPage::ouvrirDocuments() {
    if (m_ouvrirDocuments && m_carteDocuments)
        m_ouvrirDocuments(this, m_id);
}

QString DetailClientPage::date(const std::optional<QString>& texte, bool heure) {
    return DisplayFormats::dateFiche(texte, heure);
}

// Rounds to a whole amount before formatting; std::round sends halves away from zero, so 1249.5 is
// formatted as 1250.
QString DetailClientPage::fcfa(double montant) {
    return DisplayFormats::montant(std::round(montant));
}

// Null when the page has no sections; callers must test for it.
CardListModel* DetailClientPage::modele() const {
    return m_sections.isEmpty() ? nullptr : m_sections.first()->modele();
}

void DetailClientPage::retranslate() {
    m_cadre->setTitle(selon("Détail du client", "Customer details"));
    m_modifier->setToolTip(selon("Modifier", "Edit"));
    m_supprimer->setToolTip(selon("Supprimer", "Delete"));
    for (QToolButton* b : {m_modifier, m_supprimer})
        b->setAccessibleName(b->toolTip());
    m_titreHistorique->setText(m_sections.isEmpty() ? QString() : m_sections.first()->titre());
    m_titreHistorique->setVisible(!m_sections.isEmpty());
    if (m_carteDocuments) {
        m_carteDocuments->setTitre(selon("Documents clients", "Customer documents"));
        m_carteDocuments->setSousTitre(selon("Factures, pro formas, commandes, livraisons et reçus",
                                             "Invoices, pro formas, orders, deliveries and receipts"));
    }
    for (SectionFiche* section : m_sections)
        section->retraduire();
    // The cards' labels are created with their words in them, so a change of language rebuilds
    // them. The sections are translated first because their figures' labels and the empty text are
    // read here.
    afficher();
}

bool DetailClientPage::eventFilter(QObject* objet, QEvent* event) {
    if (objet == m_entete && event->type() == QEvent::Resize)
        disposerCartes();
    return Page::eventFilter(objet, event);
}

// Places the cards one under the other below 720 pixels and side by side from 720 on: a header 719
// wide stacks them, one 720 wide does not.
void DetailClientPage::disposerCartes() {
    const bool etroit = m_entete->width() < kLargeurCartes;
    // Resize events come in long runs; the grid is touched when the threshold is crossed, not at
    // each of them.
    if (m_cartesEtroites == etroit)
        return;
    m_cartesEtroites = etroit;
    m_cartes->removeWidget(m_fiche);
    m_cartes->removeWidget(m_statistiques);
    // Stretch factors outlast the widgets of a column. Left at 2, the second column would go on
    // taking its share of the width once the cards are stacked.
    m_cartes->setColumnStretch(0, 0);
    m_cartes->setColumnStretch(1, 0);
    if (etroit) {
        m_cartes->addWidget(m_fiche, 0, 0);
        m_cartes->addWidget(m_statistiques, 1, 0);
        m_cartes->setColumnStretch(0, 1);
    } else {
        m_cartes->addWidget(m_fiche, 0, 0);
        m_cartes->addWidget(m_statistiques, 0, 1);
        // The free width is shared 3 to 2: of 1000 pixels, about 600 go to the identity and 400 to
        // the figures, as far as the cards' minimum sizes allow.
        m_cartes->setColumnStretch(0, 3);
        m_cartes->setColumnStretch(1, 2);
    }
}

// Editing and deleting need a loaded customer and no load or deletion under way. Call this after
// changing m_client, m_chargement or m_suppression, since nothing else updates the buttons.
void DetailClientPage::majActions() {
    const bool pret = m_client.has_value() && !m_chargement && !m_suppression;
    m_modifier->setEnabled(pret);
    m_supprimer->setEnabled(pret);
}

// Puts the page in its loading state, then starts the reads. During a reload m_client keeps the
// former customer, but m_chargement hides it and disables the buttons until the result replaces it
// or a failure clears it.
void DetailClientPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    majActions();
    afficher();
    // The task's function captures the service, the id, the right and the message, not the page,
    // so what depends on the page is worked out before it starts.
    ClientService& clients = m_clients;
    QList<std::function<SectionFiche::Application()>> lectures;
    // A section's read goes through three steps: lecture() is called here, the function it returns
    // runs in the task, and the function that one returns is applied in the completion callback.
    for (SectionFiche* section : m_sections)
        lectures << section->lecture(m_id);
    const qint64 id = m_id;
    // Decided once per load: without the right the profit stays 0 and is never asked.
    const bool avecBenefices = m_securite.peut(PermissionsApplication::financesBenefices);
    const QString disparu = selon("Ce client n’existe plus.", "This customer no longer exists.");
    BackgroundTask::lancer<FicheChargee>(
        this,
        [&clients, lectures, id, avecBenefices, disparu] {
            // Read first: if the customer is gone, the exception skips the other reads and its
            // message reaches the failure callback.
            const auto client = clients.recupererClientParId(id);
            if (!client)
                throw StateError(disparu);
            FicheChargee f;
            f.client = *client;
            for (const auto& lecture : lectures)
                f.sections << lecture();
            f.total = clients.montantTotalAchats(id);
            if (avecBenefices)
                f.benefice = clients.beneficeTotal(id);
            f.articles = clients.nombreArticles(id);
            f.derniereVisite = clients.derniereVisite(id);
            return f;
        },
        [this, avecBenefices](const FicheChargee& f) {
            m_client = f.client;
            // Must run before afficher(), which counts the rows of the first section's model and
            // reads every section's figures.
            for (const SectionFiche::Application& appliquer : f.sections)
                appliquer();
            m_total = f.total;
            m_benefice = f.benefice;
            m_articles = f.articles;
            m_derniereVisite = f.derniereVisite;
            // Kept with the figures it was used for, so the profit row appears just when the value
            // was really read, even if the right changes before the next load.
            m_avecBenefices = avecBenefices;
            m_chargement = false;
            majActions();
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // Clearing the customer keeps both buttons disabled after a failed load, even if an
            // earlier one had succeeded.
            m_client.reset();
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            majActions();
            afficher();
        });
}

// Can be called in any state, a language change during a load included. Loading is tested before
// the error, and the cards are filled only past both tests because they dereference m_client.
void DetailClientPage::afficher() {
    if (m_chargement) {
        m_entete->hide();
        m_liste->afficherChargement();
        return;
    }
    if (m_erreur || !m_client) {
        m_entete->hide();
        etatErreur(m_erreur.value_or(selon("Ce client n’existe plus.", "This customer no longer exists.")));
        return;
    }
    remplirFiche();
    remplirStatistiques();
    m_entete->show();
    CardListModel* cartes = modele();
    // A customer without rows still has an identity and figures, so the header stays visible above
    // the empty text.
    if (!cartes || cartes->rowCount() == 0)
        m_liste->afficherVide(m_sections.isEmpty() ? QString() : m_sections.first()->texteVide());
    else
        m_liste->afficherElements();
}

void DetailClientPage::etatErreur(const QString& message) {
    m_liste->afficherErreur(message, selon("Réessayer", "Retry"));
}

void DetailClientPage::info(QGridLayout* grille, int rang, const QString& libelle,
                            const std::optional<QString>& valeur) {
    auto* l = texte(libelle + QStringLiteral(" :"), 10.5, QFont::Bold);
    // The column is 110 pixels, wider only for a label that would otherwise break before its colon.
    l->setWordWrap(false);
    l->setMinimumWidth(kColonneLibelle);
    grille->addWidget(l, rang, 0, Qt::AlignTop);
    // A missing value and one made of spaces are treated alike: both "" and "  " give the grey
    // "Non renseigné". Any other value is shown as stored, without trimming.
    const bool vide = !valeur || valeur->trimmed().isEmpty();
    auto* v = texte(vide ? selon("Non renseigné", "Not provided") : *valeur, 10.5, QFont::Normal,
                    vide ? ModuleTheme::onSurfaceVariant : ModuleTheme::onSurface);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grille->addWidget(v, rang, 1);
}

void DetailClientPage::statistique(QGridLayout* grille, int rang, const QString& libelle,
                                   const QString& valeur) {
    grille->addWidget(texte(libelle, 10.5, QFont::Normal, ModuleTheme::onSurfaceVariant), rang, 0);
    auto* v = texte(valeur, 10.5, QFont::Bold);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grille->addWidget(v, rang, 1);
}

void DetailClientPage::remplirFiche() {
    auto* contenu = static_cast<Card*>(m_fiche)->contenu();
    // This runs again at each display of a loaded customer; without emptying the card, a second
    // name and grid would be added under the first. The cast holds because carte() created the
    // widget as a Card.
    vider(contenu);
    const Client& c = *m_client;
    auto* nom = texte(c.nom, 16, QFont::Bold);
    nom->setObjectName(QStringLiteral("customer-name"));
    contenu->addWidget(nom);
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(6);
    grille->setColumnStretch(1, 1);
    info(grille, 0, selon("Téléphone", "Phone"), c.telephone);
    info(grille, 1, QStringLiteral("WhatsApp"), c.whatsapp);
    info(grille, 2, QStringLiteral("Email"), c.email);
    info(grille, 3, selon("Adresse", "Address"), c.adresse);
    info(grille, 4, QStringLiteral("Observations"), c.observations);
    info(grille, 5, selon("Créé le", "Created on"), date(c.dateCreation));
    // Brings the grid into the card's layout, and through it the labels, which had no parent until
    // now.
    contenu->addLayout(grille);
    // Takes up the spare height, so the rows stay at the top when the card is taller than its
    // content.
    contenu->addStretch(1);
}

void DetailClientPage::remplirStatistiques() {
    auto* contenu = static_cast<Card*>(m_statistiques)->contenu();
    vider(contenu);
    contenu->addWidget(texte(selon("Statistiques", "Statistics"), 12, QFont::Bold));
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(8);
    grille->setColumnStretch(0, 1);
    // Counts the rows because the sections may supply any number of them. With two section
    // figures, the items are on row 2, the total on 3, the profit on 4 and the last visit on 5, or
    // on 4 when the profit is left out.
    int rang = 0;
    for (const SectionFiche* section : m_sections)
        for (const auto& [libelle, valeur] : section->chiffres())
            statistique(grille, rang++, libelle, valeur);
    statistique(grille, rang++, selon("Articles achetés", "Purchased items"), QString::number(m_articles));
    statistique(grille, rang++, selon("Montant total acheté", "Total amount purchased"), fcfa(m_total));
    if (m_avecBenefices)
        statistique(grille, rang++, selon("Bénéfice généré", "Profit generated"), fcfa(m_benefice));
    statistique(grille, rang++, selon("Dernière visite", "Last visit"),
                m_derniereVisite ? date(m_derniereVisite, true) : selon("Aucune", "None"));
    contenu->addLayout(grille);
    contenu->addStretch(1);
}

// The row number belongs to the first section's model, the one the list displays, so that section
// handles it. Its answer may arrive after the page is gone, hence the guarded pointer, and it
// reloads the sheet only if something changed.
void DetailClientPage::activerCarte(int ligne) {
    if (m_sections.isEmpty())
        return;
    QPointer<DetailClientPage> moi(this);
    m_sections.first()->activer(this, ligne, [moi](bool change) {
        if (moi && change)
            moi->charger();
    });
}

void DetailClientPage::modifier() {
    auto* nav = Navigator::of(this);
    if (!nav || !m_client || m_suppression)
        return;
    QPointer<DetailClientPage> moi(this);
    // The form's result decides on the reload: an empty QVariant converts to false, so closing
    // without a result leaves the sheet as it is.
    nav->push(new AjouterClientPage(m_clients, m_client), [moi](const QVariant& resultat) {
        if (moi && resultat.toBool())
            moi->charger();
    });
}

// Asks for confirmation, then deletes in a background task. Each callback holds the page through a
// guarded pointer and tests it, as the page may be destroyed while the dialog is open or the
// deletion is running.
void DetailClientPage::supprimer() {
    if (m_suppression || !m_client)
        return;
    QPointer<DetailClientPage> moi(this);
    ConfirmationDialog::demander(
        this, selon("Supprimer ce client ?", "Delete this customer?"),
        selon(
            "La fiche client sera supprimée. Les tickets et leurs articles seront conservés avec le nom du "
            "client.",
            "The customer record will be deleted. Receipts and their items will be kept with the customer’s "
            "name."),
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"), [moi](bool confirme) {
            if (!moi || !confirme)
                return;
            // Set once the user has confirmed, not when the dialog opens. While it is true,
            // modifier() and supprimer() return at once and the buttons stay disabled; success
            // leaves it set because the page is ending.
            moi->m_suppression = true;
            moi->majActions();
            ClientService& service = moi->m_clients;
            const qint64 id = moi->m_id;
            const QString prefixe = selon("Suppression impossible : ", "Unable to delete: ");
            BackgroundTask::lancer(
                moi, [&service, id] { service.supprimerClient(id); },
                [moi] {
                    if (moi)
                        moi->terminer();
                },
                [moi, prefixe](std::exception_ptr erreur) {
                    if (!moi)
                        return;
                    // Cleared before majActions(), which reads it, so that the user can try again;
                    // the loaded customer is still on display.
                    moi->m_suppression = false;
                    moi->majActions();
                    MessageBar::showFailure(moi, prefixe, erreur);
                });
        });
}

} // namespace zelvan
