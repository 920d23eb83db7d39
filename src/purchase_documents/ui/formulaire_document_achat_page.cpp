/*
 * Builds the parts that the supplier document forms share and keeps their read, product entry and
 * save state together. A derived constructor calls the ajouter methods in the order the pieces
 * should appear, then terminerFormulaire, which creates the skeleton and starts the first read. A
 * read started by lire comes back through reprendre or echouer. The derived majEtat can then call
 * suivreEtat, which pushes m_chargement, m_erreur and the chosen product into the widgets. Those
 * widget pointers stay null until their ajouter method has run, and most methods here use them
 * unchecked.
 */
#include "purchase_documents/ui/formulaire_document_achat_page.h"

#include "catalogue/ui/produits_liste_modele.h"
#include "purchase_documents/ui/choix_produit_page.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/responsive_row.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"

#include <QLayoutItem>
#include <QVBoxLayout>

namespace zelvan {

FormulaireDocumentAchatPage::FormulaireDocumentAchatPage(ServicesPagesDocumentsAchat services,
                                                         const QString& nomPage, const QString& prefixe,
                                                         FiltreProduit filtre, QWidget* parent)
    : Page(parent), m_services(services), m_prefixe(prefixe), m_filtre(filtre) {
    setObjectName(nomPage);
    // Gives the page the layout that terminerFormulaire later reaches through layout(). m_cadre
    // has no parent until it is added there, so a derived constructor has to end with that call.
    CadreFormulaireDocumentAchat::sansMarges(this, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_formulaire = new QWidget;
    m_champs = CadreFormulaireDocumentAchat::sansMarges(m_formulaire, 14);
    m_fournisseur = new SelectField;
    m_fournisseur->setObjectName(prefixe + QStringLiteral("-supplier"));
    m_champs->addWidget(m_fournisseur);
}

// Defaulted here and not in the header, because the unique_ptr needs the full
// EnregistrementFormulaire type to destroy it and the header only forward-declares it.
FormulaireDocumentAchatPage::~FormulaireDocumentAchatPage() = default;

void FormulaireDocumentAchatPage::ajouterSaisieProduit(QVBoxLayout* ou, const QList<QWidget*>& autresChamps) {
    m_produit = CadreFormulaireDocumentAchat::boutonContour(m_prefixe + QStringLiteral("-product"),
                                                            Glyphes::Glyphe::Recherche);
    connect(m_produit, &QPushButton::clicked, this, &FormulaireDocumentAchatPage::ouvrirChoixProduit);
    ou->addWidget(m_produit);
    auto* rangee = new ResponsiveRow(430);
    m_quantite =
        CadreFormulaireDocumentAchat::champ(m_prefixe + QStringLiteral("-quantity"), QStringLiteral("1"));
    m_quantite->setLibelle(QStringLiteral("Quantité"));
    m_prix = CadreFormulaireDocumentAchat::champ(m_prefixe + QStringLiteral("-price"));
    rangee->ajouter(m_quantite);
    rangee->ajouter(m_prix);
    // The form's own fields come after quantity and price, in list order. viderSaisieProduit does
    // not reset them, so the form that passed them has to.
    for (QWidget* champ : autresChamps)
        rangee->ajouter(champ);
    ou->addWidget(rangee);
}

void FormulaireDocumentAchatPage::ajouterBoutonAjout(QVBoxLayout* ou, std::function<void()> ajouter) {
    m_ajouter = CadreFormulaireDocumentAchat::boutonContour(m_prefixe + QStringLiteral("-add"),
                                                            Glyphes::Glyphe::Plus);
    connect(m_ajouter, &QPushButton::clicked, this, std::move(ajouter));
    ou->addWidget(m_ajouter);
}

void FormulaireDocumentAchatPage::ajouterZoneLignes() {
    // m_layoutLignes starts null and viderLignes uses it unchecked, so the zone has to exist
    // before any line is cleared or drawn.
    m_zoneLignes =
        CadreFormulaireDocumentAchat::zoneLignes(m_prefixe + QStringLiteral("-lines"), m_layoutLignes);
    m_champs->addWidget(m_zoneLignes);
}

void FormulaireDocumentAchatPage::ajouterObservations() {
    m_observations = CadreFormulaireDocumentAchat::observations(m_prefixe + QStringLiteral("-notes"));
    m_observations->setLibelle(QStringLiteral("Observations"));
    m_champs->addWidget(m_observations);
}

void FormulaireDocumentAchatPage::terminerFormulaire(ZelvanButton* enregistrer) {
    m_enregistrer = enregistrer;
    // The explicit this-> is needed: the parameter enregistrer hides the virtual method of the
    // same name.
    connect(m_enregistrer, &QPushButton::clicked, this, [this] { this->enregistrer(); });
    m_champs->addWidget(m_enregistrer);
    auto* colonne = new CenteredScrollColumn(720);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    QVBoxLayout* f = colonne->colonne();
    f->setSpacing(14);
    m_squelette = new SqueletteDetail(m_prefixe, m_formulaire);
    // Retry goes through the virtual charger, so the form repeats its whole read, its own records
    // included.
    connect(m_squelette, &SqueletteDetail::reessayer, this, [this] { charger(); });
    f->addWidget(m_squelette);
    f->addStretch(1);
    m_cadre->setBody(colonne);
    layout()->addWidget(m_cadre);
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_enregistrer, [this] { majEtat(); });
    connectRetranslation();
    // Must stay last, since a read reaches majEtat at once and suivreEtat needs the skeleton and
    // the save button. The virtual call finds the form's own charger only because this runs from
    // the derived constructor, not from the base one.
    charger();
}

std::optional<qint64> FormulaireDocumentAchatPage::fournisseurChoisi() const {
    return CadreFormulaireDocumentAchat::fournisseurChoisi(*m_fournisseur);
}

void FormulaireDocumentAchatPage::ouvrirChoixProduit() {
    // During a read m_produits is either still empty or about to be replaced by reprendre, so the
    // click is ignored.
    if (m_chargement)
        return;
    Navigator::ouvrirDepuis(
        this, [&] { return new ChoixProduitPage(m_produits, m_filtre); },
        [this](const QVariant& resultat) {
            // An invalid result means nothing was picked; the earlier product and price then stay.
            if (resultat.isValid())
                choisirProduit(resultat.toLongLong());
        });
}

void FormulaireDocumentAchatPage::choisirProduit(qint64 produitId) {
    if (const std::optional<Produit> produit = produitParmi(m_produits, produitId)) {
        m_produitId = produitId;
        // Replaces any price already typed, while the quantity is left alone.
        m_prix->setText(DisplayFormats::saisie(produit->prixAchat));
    }
    majEtat();
}

// The product is looked up again by id on each call, so it reflects the latest read. With
// m_prixVisibles false, a product whose purchase price is 40 gives a prix of 40 whatever the field
// holds; with no product either, prix stays empty and complete() is false.
FormulaireDocumentAchatPage::SaisieProduit FormulaireDocumentAchatPage::saisieProduit() const {
    SaisieProduit saisie;
    saisie.produit = produitParmi(m_produits, m_produitId);
    saisie.quantite = AffichageDocumentsAchat::lire(m_quantite->text());
    if (m_prixVisibles)
        saisie.prix = AffichageDocumentsAchat::lire(m_prix->text());
    else if (saisie.produit)
        saisie.prix = saisie.produit->prixAchat;
    return saisie;
}

// Does not call majEtat, so the product button keeps the old name until the caller refreshes the
// state.
void FormulaireDocumentAchatPage::viderSaisieProduit() {
    m_produitId.reset();
    m_quantite->setText(QStringLiteral("1"));
    m_prix->setText(QString());
}

void FormulaireDocumentAchatPage::viderLignes() {
    // takeAt hands over the layout item but not its widget, so both are deleted, the widget first
    // because it is reached through the item. Deletion is immediate: pointers kept to a card or
    // its children dangle afterwards.
    while (QLayoutItem* item = m_layoutLignes->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

bool FormulaireDocumentAchatPage::enregistrementEnCours() const {
    // The helper is null until terminerFormulaire creates it, which counts as no save running.
    return m_sauvegarde && m_sauvegarde->enCours();
}

bool FormulaireDocumentAchatPage::suivreEtat(bool produitAvecTitre) {
    const bool occupe = enregistrementEnCours();
    // A form has no "not found": a record that cannot be read is the read's failure.
    m_squelette->suivre(m_chargement, m_erreur, !m_chargement && !m_erreur, {});
    QString texte = selon("Produit", "Product");
    // For a product named "Riz" in French, the text is "Produit : Riz" with produitAvecTitre and
    // "Riz" without; with no product it is "Produit" either way.
    if (const std::optional<Produit> produit = produitParmi(m_produits, m_produitId))
        texte = produitAvecTitre ? texte + QStringLiteral(" : ") + produit->nom : produit->nom;
    m_produit->setText(texte);
    m_produit->setAccessibleName(selon("Produit", "Product"));
    m_enregistrer->setEnabled(!occupe);
    return occupe;
}

void FormulaireDocumentAchatPage::retraduireCadre(const QString& titre, const QString& ajout) {
    m_cadre->setTitle(titre);
    m_fournisseur->setLibelle(selon("Fournisseur", "Supplier"));
    m_ajouter->setText(ajout);
    m_ajouter->setAccessibleName(ajout);
}

// Runs before the form's appliquer, which can therefore rely on the new suppliers, products and
// price right. It does not refresh the display: appliquer has to reach majEtat for the loading
// state to leave the screen.
void FormulaireDocumentAchatPage::reprendre(const LectureFormulaireAchat& lecture) {
    m_fournisseurs = lecture.fournisseurs;
    m_produits = lecture.produits;
    m_prixVisibles = lecture.prixVisibles;
    m_chargement = false;
}

void FormulaireDocumentAchatPage::echouer(std::exception_ptr echec) {
    // The lists of an earlier successful read are kept; the error stays until the next lire resets
    // it.
    m_chargement = false;
    m_erreur = BackgroundTask::message(echec);
    majEtat();
}

} // namespace zelvan
