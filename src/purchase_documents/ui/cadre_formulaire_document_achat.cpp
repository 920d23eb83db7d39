#include "purchase_documents/ui/cadre_formulaire_document_achat.h"

#include "catalogue/produit_service.h"
#include "catalogue/ui/produits_liste_modele.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchase_documents/ui/choix_produit_page.h"
#include "purchasing/fournisseur_service.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/squelette_detail.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {

QVBoxLayout* sansMarges(QWidget* widget, int espacement) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(espacement);
    return layout;
}

} // namespace

void LectureFormulaireAchat::lireBase(FournisseurService& lecteurFournisseurs,
                                      ProduitService& lecteurProduits, PermissionAuthorizer& autorisations) {
    fournisseurs = lecteurFournisseurs.recupererFournisseurs();
    produits = lecteurProduits.recupererProduits();
    prixVisibles = AffichageDocumentsAchat::prixVisibles(autorisations);
}

CadreFormulaireDocumentAchat CadreFormulaireDocumentAchat::ouvrir(Page* page) {
    CadreFormulaireDocumentAchat c;
    c.page = page;
    sansMarges(page, 0);
    c.cadre = new ZelvanModuleScaffold;
    c.formulaire = new QWidget;
    c.champs = sansMarges(c.formulaire, 14);
    return c;
}

std::unique_ptr<EnregistrementFormulaire>
CadreFormulaireDocumentAchat::fermer(const QString& prefixe, std::function<void()> recharger,
                                     ZelvanButton& enregistrer, std::function<void()> majEtat) {
    auto* colonne = new CenteredScrollColumn(720);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    QVBoxLayout* f = colonne->colonne();
    f->setSpacing(14);
    squelette = new SqueletteDetail(prefixe, formulaire);
    QObject::connect(squelette, &SqueletteDetail::reessayer, page, std::move(recharger));
    f->addWidget(squelette);
    f->addStretch(1);
    cadre->setBody(colonne);
    page->layout()->addWidget(cadre);
    return std::make_unique<EnregistrementFormulaire>(*page, enregistrer, std::move(majEtat));
}

TextField* CadreFormulaireDocumentAchat::champ(const QString& nom, const QString& texte) {
    auto* champ = new TextField;
    champ->setObjectName(nom);
    if (!texte.isEmpty())
        champ->setText(texte);
    return champ;
}

ZelvanButton* CadreFormulaireDocumentAchat::boutonContour(const QString& nom, Glyphes::Glyphe glyphe) {
    auto* bouton = new ZelvanButton(ZelvanButton::Genre::Contour);
    bouton->setObjectName(nom);
    bouton->setIcone(glyphe);
    return bouton;
}

QWidget* CadreFormulaireDocumentAchat::zoneLignes(const QString& nom, QVBoxLayout*& lignes) {
    auto* zone = new QWidget;
    zone->setObjectName(nom);
    lignes = sansMarges(zone, 8);
    return zone;
}

ChampMultiligne* CadreFormulaireDocumentAchat::observations(const QString& nom) {
    auto* champ = new ChampMultiligne(3);
    champ->setObjectName(nom);
    return champ;
}

PrimaryButton* CadreFormulaireDocumentAchat::boutonEnregistrer(const QString& nom) {
    auto* bouton = new PrimaryButton;
    bouton->setObjectName(nom);
    bouton->setMinimumHeight(52);
    bouton->setIcone(Glyphes::Glyphe::Enregistrer);
    return bouton;
}

Card* CadreFormulaireDocumentAchat::carteInformation(const QString& nom, StyledLabel*& texte,
                                                     bool avecIcone) {
    auto* carte = new Card;
    carte->setObjectName(nom);
    carte->setCouleurs(QColor::fromRgb(CouleursPages::bleuGlace), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(14, 12, 14, 12);
    texte = new StyledLabel;
    texte->setWordWrap(true);
    if (!avecIcone) {
        carte->contenu()->addWidget(texte);
        return carte;
    }
    auto* rangee = new QHBoxLayout;
    auto* icone = new IconView(Glyphes::Glyphe::Information, 22);
    icone->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    rangee->addWidget(icone, 0, Qt::AlignTop);
    rangee->addWidget(texte, 1);
    carte->contenu()->addLayout(rangee);
    return carte;
}

void CadreFormulaireDocumentAchat::prendreProduit(const QList<Produit>& produits, qint64 id,
                                                  std::optional<qint64>& choisi, TextField& prix) {
    if (const std::optional<Produit> produit = produitParmi(produits, id)) {
        choisi = id;
        prix.setText(DisplayFormats::saisie(produit->prixAchat));
    }
}

Card* CadreFormulaireDocumentAchat::carteLigne(const QString& nom, const QString& titre,
                                               const QList<QWidget*>& details, QToolButton* retirer) {
    auto* carte = new Card;
    carte->setObjectName(nom);
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(14, 10, 10, 10);
    auto* rangee = new QHBoxLayout;
    auto* textes = new QVBoxLayout;
    auto* libelle = new StyledLabel(titre);
    libelle->setTaille(11, QFont::DemiBold);
    libelle->setWordWrap(true);
    textes->addWidget(libelle);
    for (QWidget* detail : details)
        textes->addWidget(detail);
    rangee->addLayout(textes, 1);
    if (retirer)
        rangee->addWidget(retirer, 0, Qt::AlignVCenter);
    carte->contenu()->addLayout(rangee);
    return carte;
}

QToolButton* CadreFormulaireDocumentAchat::boutonRetirer(const QString& nom, const QString& infobulle) {
    auto* bouton = new QToolButton;
    bouton->setObjectName(nom);
    bouton->setIcon(Glyphes::icone(Glyphes::Glyphe::Corbeille, QColor::fromRgb(ModuleTheme::error)));
    bouton->setToolTip(infobulle);
    bouton->setAccessibleName(infobulle);
    bouton->setAutoRaise(true);
    return bouton;
}

void CadreFormulaireDocumentAchat::proposerFournisseurs(SelectField& champ,
                                                        const QList<Fournisseur>& fournisseurs,
                                                        const QVariant& valeur) {
    QList<QPair<QString, QVariant>> options;
    for (const Fournisseur& f : fournisseurs)
        if (f.id)
            options << qMakePair(f.nom, QVariant(*f.id));
    champ.setOptions(options);
    champ.setValeur(valeur);
}

std::optional<qint64> CadreFormulaireDocumentAchat::fournisseurChoisi(const SelectField& champ) {
    const QVariant v = champ.valeur();
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

std::optional<double> CadreFormulaireDocumentAchat::prixDeLaLigne(bool prixVisibles, const TextField& prix,
                                                                  const std::optional<Produit>& produit) {
    if (prixVisibles)
        return AffichageDocumentsAchat::lire(prix.text());
    if (produit)
        return produit->prixAchat;
    return std::nullopt;
}

void CadreFormulaireDocumentAchat::libellerProduit(ZelvanButton& bouton, const QList<Produit>& produits,
                                                   std::optional<qint64> choisi, bool avecTitre) {
    QString texte = Page::selon("Produit", "Product");
    if (const std::optional<Produit> produit = produitParmi(produits, choisi))
        texte = avecTitre ? texte + QStringLiteral(" : ") + produit->nom : produit->nom;
    bouton.setText(texte);
    bouton.setAccessibleName(Page::selon("Produit", "Product"));
}

void CadreFormulaireDocumentAchat::ouvrirChoixProduit(Page* page, const QList<Produit>& produits,
                                                      FiltreProduit filtre,
                                                      std::function<void(qint64)> choisir) {
    Navigator::ouvrirDepuis(
        page, [&] { return new ChoixProduitPage(produits, filtre); },
        [choisir = std::move(choisir)](const QVariant& resultat) {
            if (resultat.isValid())
                choisir(resultat.toLongLong());
        });
}

} // namespace zelvan
