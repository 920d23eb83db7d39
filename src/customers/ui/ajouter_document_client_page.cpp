/*
 * Builds a draft customer document from a type, a customer and product lines, and closes with the
 * document the service created. Opening starts charger(), which fetches customers and products on
 * a worker while the form is hidden. Lines are then made in a loop: a product is picked, its price
 * is proposed, and ajouter() offers the entry to m_lignes, from which afficherLignes() redraws the
 * cards. creer() copies the form into a draft and saves it through m_sauvegarde. majEtat() derives
 * visibility, button texts and the enabled state from the shared members, so it is called after
 * they change.
 */
#include "customers/ui/ajouter_document_client_page.h"

#include "catalogue/produit_service.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "customers/client_service.h"
#include "customers/document_client_service.h"
#include "customers/ui/affichage_documents_clients.h"
#include "customers/ui/choix_produit_document_page.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

// The four types a shop drafts by hand; receipts and statements come from their own flows.
constexpr TypeDocumentClient kTypesOfferts[] = {TypeDocumentClient::facture, TypeDocumentClient::proforma,
                                                TypeDocumentClient::bonLivraison,
                                                TypeDocumentClient::bonCommande};
} // namespace

// What one load brings back. Both lists travel together, so if either call throws, neither list of
// the page is replaced.
struct AjouterDocumentClientPage::Chargement {
    QList<Client> clients;
    QList<Produit> produits;
};

// clientId is only remembered here: the drop-down has no options until the load ends, so the
// preselection is applied by charger().
AjouterDocumentClientPage::AjouterDocumentClientPage(DocumentClientService& documents, ClientService& clients,
                                                     ProduitService& produits, std::optional<qint64> clientId,
                                                     QWidget* parent)
    : Page(parent), m_documents(documents), m_clients(clients), m_produits(produits),
      m_clientInitial(clientId) {
    setObjectName(QStringLiteral("ajouter-document-client-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(720);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(14);
    m_progression = new CircularProgress(44);
    f->addWidget(m_progression, 0, Qt::AlignHCenter);

    // Holds the whole form apart from the progress ring, so that majEtat() can swap the two with a
    // pair of setVisible() calls.
    m_formulaire = new QWidget;
    auto* ff = new QVBoxLayout(m_formulaire);
    ff->setContentsMargins(0, 0, 0, 0);
    ff->setSpacing(14);
    m_champType = new SelectField;
    m_champType->setObjectName(QStringLiteral("document-form-type"));
    // m_type is the reference for the chosen type and the drop-down merely shows it. Option values
    // are the names given by TypesDocumentClient::nom(), turned back into a type here.
    connect(m_champType, &SelectField::valeurChoisie, this,
            [this](const QVariant& v) { m_type = TypesDocumentClient::depuis(v.toString()); });
    ff->addWidget(m_champType);
    m_champClient = new SelectField;
    m_champClient->setObjectName(QStringLiteral("document-form-customer"));
    ff->addWidget(m_champClient);
    m_titreArticles = new StyledLabel;
    m_titreArticles->setTaille(13, QFont::Bold);
    ff->addWidget(m_titreArticles);
    m_produit = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_produit->setObjectName(QStringLiteral("document-form-product"));
    m_produit->setIcone(G::Recherche);
    connect(m_produit, &QPushButton::clicked, this, &AjouterDocumentClientPage::ouvrirChoixProduit);
    ff->addWidget(m_produit);
    auto* champs = new ResponsiveRow(430);
    m_quantite = new TextField;
    m_quantite->setObjectName(QStringLiteral("document-form-quantity"));
    // The same starting quantity that ajouter() puts back after each accepted line.
    m_quantite->setText(QStringLiteral("1"));
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_prix = new TextField;
    m_prix->setObjectName(QStringLiteral("document-form-price"));
    m_prix->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    champs->ajouter(m_quantite);
    champs->ajouter(m_prix);
    ff->addWidget(champs);
    m_ajouter = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_ajouter->setObjectName(QStringLiteral("document-form-add"));
    m_ajouter->setIcone(G::Plus);
    connect(m_ajouter, &QPushButton::clicked, this, &AjouterDocumentClientPage::ajouter);
    ff->addWidget(m_ajouter);
    // Must hold nothing but line cards: afficherLignes() empties this layout completely before
    // refilling it.
    m_zoneLignes = new QWidget;
    m_zoneLignes->setObjectName(QStringLiteral("document-form-lines"));
    m_layoutLignes = new QVBoxLayout(m_zoneLignes);
    m_layoutLignes->setContentsMargins(0, 0, 0, 0);
    m_layoutLignes->setSpacing(8);
    ff->addWidget(m_zoneLignes);
    m_observations = new ChampMultiligne(2);
    m_observations->setObjectName(QStringLiteral("document-form-notes"));
    ff->addWidget(m_observations);
    m_conditions = new ChampMultiligne(2);
    m_conditions->setObjectName(QStringLiteral("document-form-conditions"));
    ff->addWidget(m_conditions);
    m_creer = new PrimaryButton;
    m_creer->setObjectName(QStringLiteral("document-form-create"));
    m_creer->setMinimumHeight(52);
    m_creer->setIcone(G::Enregistrer);
    connect(m_creer, &QPushButton::clicked, this, &AjouterDocumentClientPage::creer);
    ff->addWidget(m_creer);
    f->addWidget(m_formulaire);
    f->addStretch(1);
    // Any change of the saving state goes through majEtat(), which tolerates a null m_sauvegarde
    // because it can also be called before this line has completed.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_creer, [this] { majEtat(); });

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // Comes last, as charger() calls majEtat() straight away and that touches the progress ring,
    // the form and its buttons.
    charger();
}

AjouterDocumentClientPage::~AjouterDocumentClientPage() = default;

// Loads customers and products in one background task. The worker receives references to the two
// services and does not touch the page; the members and widgets are updated in the two callbacks.
// Both callbacks clear m_chargement first, so that the refresh that follows shows the form again.
void AjouterDocumentClientPage::charger() {
    m_chargement = true;
    majEtat();
    ClientService& clients = m_clients;
    ProduitService& produits = m_produits;
    BackgroundTask::lancer<Chargement>(
        this,
        [&clients, &produits] {
            Chargement c;
            c.clients = clients.recupererClients();
            c.produits = produits.recupererProduits();
            return c;
        },
        [this](const Chargement& c) {
            m_listeClients = c.clients;
            m_listeProduits = c.produits;
            m_chargement = false;
            // Fills the customer drop-down from the new list, so it has to precede the
            // preselection: a value can only match an option that is already there.
            retranslate();
            if (m_clientInitial)
                m_champClient->setValeur(*m_clientInitial);
        },
        [this](std::exception_ptr erreur) {
            // The form stays usable on empty lists.
            m_chargement = false;
            // Also needed on failure: through majEtat() it hides the progress ring and shows the
            // form.
            retranslate();
            if (m_clientInitial)
                m_champClient->setValeur(*m_clientInitial);
            MessageBar::show(
                this, selon("Chargement impossible : ", "Unable to load: ") + BackgroundTask::message(erreur),
                MessageBar::Kind::Error);
        });
}

// Gives the customer the draft will be made for, or nothing when neither the drop-down nor the
// opening of the page supplied one; creer() refuses in that case.
std::optional<qint64> AjouterDocumentClientPage::clientChoisi() const {
    const QVariant v = m_champClient->valeur();
    // The customer given at opening stands while the list has not offered it (a failed
    // load leaves the drop-down empty, and the draft can still be made for that customer).
    if (!v.isValid() || v.isNull())
        return m_clientInitial;
    return v.toLongLong();
}

// Sets the texts and rebuilds both option lists, so it serves after a load as well as on a
// language change. The choices must survive the rebuild: the type comes back from m_type, the
// customer from the value read beforehand.
void AjouterDocumentClientPage::retranslate() {
    m_cadre->setTitle(selon("Nouveau document client", "New customer document"));
    QList<QPair<QString, QVariant>> types;
    for (const TypeDocumentClient type : kTypesOfferts)
        types << qMakePair(AffichageDocumentsClients::libelleType(type),
                           QVariant(TypesDocumentClient::nom(type)));
    m_champType->setOptions(types);
    m_champType->setValeur(TypesDocumentClient::nom(m_type));
    m_champType->setLibelle(selon("Type de document", "Document type"));
    // Read before setOptions(), which replaces the options this value belongs to; it is set again
    // just after.
    const QVariant client = m_champClient->valeur();
    QList<QPair<QString, QVariant>> clients;
    // A customer without an id is left out, because the id is the value of the option and what the
    // draft refers to.
    for (const Client& c : m_listeClients)
        if (c.id)
            clients << qMakePair(c.nom, QVariant(*c.id));
    m_champClient->setOptions(clients);
    m_champClient->setValeur(client);
    m_champClient->setLibelle(selon("Client", "Customer"));
    m_titreArticles->setText(selon("Articles", "Items"));
    m_quantite->setLibelle(selon("Quantité", "Quantity"));
    m_prix->setLibelle(selon("Prix proposé", "Proposed price"));
    m_ajouter->setText(selon("Ajouter la ligne", "Add line"));
    m_ajouter->setAccessibleName(m_ajouter->text());
    m_observations->setLibelle(selon("Observations", "Notes"));
    m_conditions->setLibelle(selon("Conditions", "Terms and conditions"));
    // The cards carry translated tooltips fixed when they are built, so they are rebuilt here
    // rather than updated.
    afficherLignes();
    majEtat();
}

// Brings the widgets in line with m_chargement, m_produitId and the saving state. It changes none
// of these, so calling it again is harmless.
void AjouterDocumentClientPage::majEtat() {
    const bool occupe = m_sauvegarde && m_sauvegarde->enCours();
    m_progression->setVisible(m_chargement);
    m_formulaire->setVisible(!m_chargement);
    QString produit = selon("Produit", "Product");
    // The button doubles as the display of the choice: "Produit" alone, then "Produit : Riz" once
    // a product of that name is picked. Its accessible name stays the plain word.
    if (const std::optional<Produit> choisi = produitParmi(m_listeProduits, m_produitId))
        produit += QStringLiteral(" : ") + choisi->nom;
    m_produit->setText(produit);
    m_produit->setAccessibleName(selon("Produit", "Product"));
    m_creer->setText(occupe ? selon("Enregistrement…", "Saving…")
                            : selon("Créer le brouillon", "Create draft"));
    // Kept constant while the visible text switches to the saving wording.
    m_creer->setAccessibleName(selon("Créer le brouillon", "Create draft"));
    m_creer->setEnabled(!occupe);
}

// Does nothing during a load, when m_listeProduits has yet to be filled. The picker is given the
// list already in memory, so opening it does not query the service again.
void AjouterDocumentClientPage::ouvrirChoixProduit() {
    if (m_chargement)
        return;
    Navigator::ouvrirDepuis(
        this, [this] { return new ChoixProduitDocumentPage(m_listeProduits); },
        [this](const QVariant& resultat) {
            // An invalid result means no product was chosen, and the previous choice and price
            // stay as they were.
            if (resultat.isValid())
                choisirProduit(resultat.toLongLong());
        });
}

// Selects a product and proposes its sale price, replacing whatever the price field held. An id
// absent from the loaded list changes neither the choice nor the price.
void AjouterDocumentClientPage::choisirProduit(qint64 produitId) {
    for (const Produit& p : m_listeProduits)
        if (p.id == produitId) {
            m_produitId = produitId;
            // Only a proposal: ajouter() reads the field, not the product, so a price typed over
            // it is the one that counts.
            m_prix->setText(DisplayFormats::montantEntier(p.prixVente));
        }
    majEtat();
}

// Turns the product and the two fields into a line. The three readings are tested first, and &&
// stops before m_lignes is reached if one is missing; m_lignes then has the last word on the
// values. With "2,5" and "100", it is asked to take a quantity of 2.5 at a price of 100.
void AjouterDocumentClientPage::ajouter() {
    const std::optional<Produit> produit = produitParmi(m_listeProduits, m_produitId);
    const auto quantite = AffichageDocumentsClients::lire(m_quantite->text());
    const auto prix = AffichageDocumentsClients::lire(m_prix->text());
    // Each entry is a line of its own, a product already on the document included.
    const bool accepte = produit && quantite && prix &&
                         m_lignes
                             .ajouterSaisie({produit->id.value_or(0), produit->nom, produit->codeBarres,
                                             produit->unite, quantite.value_or(0), prix.value_or(0)})
                             .accepte();
    // A refusal leaves the product and the fields untouched, so the entry can be corrected in
    // place.
    if (!accepte) {
        MessageBar::show(this, messageLigneInvalide(), MessageBar::Kind::Error);
        return;
    }
    // Clearing the choice means the next line needs a product picked again; a second click on the
    // button is refused instead of repeating the line.
    m_produitId.reset();
    m_quantite->setText(QStringLiteral("1"));
    m_prix->setText(QString());
    afficherLignes();
    majEtat();
}

// Ignored while a save is running. When m_lignes refuses the index, the list has not changed and
// the cards are not redrawn.
void AjouterDocumentClientPage::retirer(int index) {
    if ((m_sauvegarde && m_sauvegarde->enCours()) || !m_lignes.retirer(index).accepte())
        return;
    afficherLignes();
}

// Rebuilds the cards from m_lignes instead of patching them, which keeps each card's number equal
// to the position of its line.
void AjouterDocumentClientPage::afficherLignes() {
    // A bin removes its own card from inside its click: the cards go once the event is over,
    // nameless meanwhile so that no lookup finds a stale one.
    while (QLayoutItem* item = m_layoutLignes->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            for (QObject* enfant : w->findChildren<QObject*>())
                enfant->setObjectName(QString());
            w->setObjectName(QString());
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller. Deleting it does not delete the
        // widget, which has its own deleteLater() above.
        delete item;
    }
    for (int i = 0; i < m_lignes.taille(); ++i) {
        const LigneSaisie& l = m_lignes.at(i);
        auto* carte = new Card;
        carte->setObjectName(QStringLiteral("document-form-line-%1").arg(i));
        carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
        carte->contenu()->setContentsMargins(14, 10, 10, 10);
        auto* rangee = new QHBoxLayout;
        auto* textes = new QVBoxLayout;
        auto* nom = new StyledLabel(l.nom);
        // Plain text, so that a product name containing markup such as "<b>" is shown as written.
        nom->setTextFormat(Qt::PlainText);
        nom->setTaille(11, QFont::DemiBold);
        nom->setWordWrap(true);
        textes->addWidget(nom);
        auto* detail = new StyledLabel(DisplayFormats::decimal(l.quantite) + QStringLiteral(" × ") +
                                           DisplayFormats::montantEntier(l.prix),
                                       StyledLabel::Role::Secondaire);
        detail->setObjectName(QStringLiteral("document-form-line-detail-%1").arg(i));
        textes->addWidget(detail);
        rangee->addLayout(textes, 1);
        auto* retirer = new QToolButton;
        retirer->setObjectName(QStringLiteral("document-form-line-delete-%1").arg(i));
        retirer->setIcon(Glyphes::icone(G::Corbeille, QColor::fromRgb(ModuleTheme::error)));
        retirer->setToolTip(selon("Retirer", "Remove"));
        retirer->setAccessibleName(retirer->toolTip());
        retirer->setAutoRaise(true);
        connect(retirer, &QToolButton::clicked, this, [this, i] { this->retirer(i); });
        rangee->addWidget(retirer, 0, Qt::AlignVCenter);
        carte->contenu()->addLayout(rangee);
        m_layoutLignes->addWidget(carte);
    }
}

QList<DocumentClientLigne> AjouterDocumentClientPage::lignesDocument() const {
    return m_lignes.lignesDocument();
}

// Checks that a customer and at least one line exist, then starts the save. The lines need no
// second check here, as they entered through m_lignes in ajouter().
void AjouterDocumentClientPage::creer() {
    if (m_sauvegarde->enCours())
        return;
    const auto client = clientChoisi();
    if (!client || m_lignes.estVide()) {
        MessageBar::show(this, messageObligatoires(), MessageBar::Kind::Error);
        return;
    }
    // A self-contained copy of the form, taken before the task starts: the worker reads no widget,
    // and later edits on the page do not alter the draft being saved.
    BrouillonDocumentClient brouillon;
    brouillon.clientId = *client;
    brouillon.type = m_type;
    brouillon.lignes = lignesDocument();
    brouillon.notes = m_observations->text();
    brouillon.conditions = m_conditions->text();
    DocumentClientService& service = m_documents;
    m_sauvegarde->lancerEnTache<DocumentClient>(
        [&service, brouillon] { return service.creerBrouillon(brouillon); },
        [](const DocumentClient& document) -> EnregistrementFormulaire::Issue {
            // The created document becomes the page's result, so whoever opened the page receives
            // it without loading it again.
            return QVariant::fromValue(document);
        },
        selon("Enregistrement impossible : ", "Unable to save: "));
}

} // namespace zelvan
