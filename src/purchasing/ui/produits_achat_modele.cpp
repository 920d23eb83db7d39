/*
 * Turns a product into the card content that the list draws: its name, one line of details and an
 * add button. Rows and filtering come from the base model.
 */
#include "purchasing/ui/produits_achat_modele.h"

#include "purchasing/ui/affichage_achats.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

// The icon is made once here, so contenu does not build it again for each row it describes.
ProduitsAchatModele::ProduitsAchatModele(QObject* parent)
    : ProduitsListeModele(parent),
      m_iconeAjouter(Glyphes::icone(Glyphes::Glyphe::Chariot, QColor::fromRgb(ModuleTheme::primary))) {}

QString ProduitsAchatModele::detail(const Produit& produit) {
    return produit.categorie + QStringLiteral(" · Stock ") + DisplayFormats::quantite(produit.stock) +
           QStringLiteral(" · ") + AffichageAchats::fcfa(produit.prixAchat);
}

ContenuCarte ProduitsAchatModele::contenu(int ligne) const {
    const Produit& p = produit(ligne);
    ContenuCarte c;
    c.titre = p.nom;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.lignes << LigneCarte{
        {SegmentCarte{detail(p), QColor::fromRgb(ModuleTheme::onSurfaceVariant), false, false, {}}}, 1, 10.0};
    // ProduitsAchatVue compares the clicked action with this same id.
    c.actions << ActionCarte{idAjouter(), m_iconeAjouter, Page::selon("Ajouter au panier", "Add to cart")};
    return c;
}

} // namespace zelvan
