/*
 * Builds the widgets that the purchase forms share and does their first read. Most builders return
 * a piece without a parent, so it belongs to the caller until a layout or parent widget takes it.
 * Where a form must fill a piece later, the builder also hands back the inner label or layout
 * through a reference parameter. The supplier helpers work as a pair: one stores supplier ids as
 * option values, the other turns the chosen value back into an id.
 */
#include "purchase_documents/ui/cadre_formulaire_document_achat.h"

#include "catalogue/produit_service.h"
#include "purchase_documents/ui/affichage_documents_achat.h"
#include "purchasing/fournisseur_service.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

// The parameters have other names than the fields, so the plain names on the left are the members.
// The reads run one after the other; if one throws, the fields after it keep what they held.
void LectureFormulaireAchat::lireBase(FournisseurService& lecteurFournisseurs,
                                      ProduitService& lecteurProduits, PermissionAuthorizer& autorisations) {
    fournisseurs = lecteurFournisseurs.recupererFournisseurs();
    produits = lecteurProduits.recupererProduits();
    prixVisibles = AffichageDocumentsAchat::prixVisibles(autorisations);
}

// Passing `widget` to the constructor installs the layout on it and gives it ownership, so
// `widget` must not have a layout yet.
QVBoxLayout* CadreFormulaireDocumentAchat::sansMarges(QWidget* widget, int espacement) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(espacement);
    return layout;
}

TextField* CadreFormulaireDocumentAchat::champ(const QString& nom, const QString& texte) {
    auto* champ = new TextField;
    champ->setObjectName(nom);
    // With the default empty text the setter isn't called at all, and the field stays as its
    // constructor left it.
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

// `lignes` receives the layout installed on the zone. The form adds its cards there, but the zone
// owns the layout, so the pointer must not be used once the zone is gone.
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

// `texte` points to a label already placed in the card on both paths, still empty until the caller
// sets its wording.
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
    // The stretch of 1 gives the text the width left by the glyph, so it wraps there; the glyph
    // stays level with the first line.
    rangee->addWidget(texte, 1);
    carte->contenu()->addLayout(rangee);
    return carte;
}

// The card takes over `details` and `retirer` through its layouts, so the same widget can't serve
// two cards. A null `retirer` gives a card without a bin.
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
    // The button shows a glyph and no text, so assistive tools need this name to announce it.
    bouton->setAccessibleName(infobulle);
    bouton->setAutoRaise(true);
    return bouton;
}

// A supplier without an id is left out, since the option's value is that id: ids 3, none, 7 give
// two options, 3 and 7. The options go in before the value, which is to be matched against them.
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
    // Without this test an empty choice would convert to 0 and pass for a supplier id.
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toLongLong();
}

} // namespace zelvan
