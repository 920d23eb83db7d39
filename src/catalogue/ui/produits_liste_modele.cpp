/*
 * Feeds the products list with cards, keeping all loaded products apart from the rows on show. A
 * shown row is a position in m_lignes, which holds an index into m_produits, m_noms and m_codes,
 * three lists kept in the same order. A load therefore takes two calls in a row, setProduits()
 * then appliquerFiltres(), since only the second rebuilds m_lignes and tells the view. Rights and
 * the tap flag are stored here and read back each time contenu() builds a card.
 */
#include "catalogue/ui/produits_liste_modele.h"

#include "ui/lists/chargeur_vignettes.h"
#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLocale>
#include <QPainter>

namespace zelvan {

// Scans in list order and returns a copy of the first match, so the result stays valid after the
// list changes.
std::optional<Produit> produitParmi(const QList<Produit>& produits, std::optional<qint64> id) {
    // Two empty optionals compare equal, so without this test a missing `id` would match the first
    // product that has no id.
    if (id) {
        for (const Produit& p : produits)
            if (p.id == id)
                return p;
    }
    return std::nullopt;
}

namespace {

// Logical pixels. The page creates its ChargeurVignettes with the same 48, so loaded and default
// pictures have one size.
constexpr int kCoteVignette = 48;
const QColor kOrange = CouleursPages::couleur(CouleursPages::orangeStockFaible);
const QColor kGris = CouleursPages::couleur(CouleursPages::grisInactif);

// The pixmap has 96 x 96 real pixels at ratio 2, so the painter works in 48 x 48 logical units and
// the glyph fills the 24 x 24 square in the middle.
QPixmap vignetteParDefaut() {
    QPixmap pix(kCoteVignette * 2, kCoteVignette * 2);
    pix.setDevicePixelRatio(2.0);
    pix.fill(CouleursPages::couleur(CouleursPages::fondVignetteProduit));
    QPainter p(&pix);
    Glyphes::dessiner(p, QRectF(12, 12, kCoteVignette - 24, kCoteVignette - 24), Glyphes::Glyphe::Boite,
                      CouleursPages::couleur(CouleursPages::glypheVignetteProduit));
    return pix;
}

} // namespace

// The default picture and the icons are drawn once here and shared by the rows, so building a card
// draws nothing.
ProduitsListeModele::ProduitsListeModele(QObject* parent)
    : CardListModel(parent), m_parDefaut(vignetteParDefaut()),
      m_iconeModifier(Glyphes::icone(Glyphes::Glyphe::Crayon, QColor::fromRgb(ModuleTheme::primary))),
      m_iconeSupprimer(Glyphes::icone(Glyphes::Glyphe::Corbeille, QColor::fromRgb(ModuleTheme::error))),
      m_iconeEtiquettes(Glyphes::icone(Glyphes::Glyphe::ScannerQr, QColor::fromRgb(ModuleTheme::onSurface))),
      m_iconeRupture(Glyphes::icone(Glyphes::Glyphe::ErreurPleine, QColor::fromRgb(ModuleTheme::error))),
      m_iconeFaible(Glyphes::icone(Glyphes::Glyphe::Avertissement, kOrange)) {}

// Sends no model signal and leaves m_lignes as it was. appliquerFiltres() must follow before any
// row is read: with 10 new products, an old row pointing at index 50 would be out of range.
void ProduitsListeModele::setProduits(QList<Produit> produits) {
    m_produits = std::move(produits);
    m_noms.clear();
    m_codes.clear();
    m_noms.reserve(m_produits.size());
    m_codes.reserve(m_produits.size());
    for (const Produit& p : m_produits) {
        m_noms << p.nom.toLower();
        m_codes << p.codeBarres.toLower();
    }
}

bool ProduitsListeModele::passeFiltre(const Produit& produit, FiltreProduit filtre) {
    switch (filtre) {
    case FiltreProduit::actifs:
        return produit.actif;
    case FiltreProduit::inactifs:
        return !produit.actif;
    case FiltreProduit::tous:
        return true;
    case FiltreProduit::stockFaible:
        // The bound is included: with a minimum of 5, a stock of 5 passes and 5.5 does not.
        // Inactive products pass too, as only the stock is tested.
        return produit.stock <= static_cast<double>(produit.stockMinimum);
    }
    // Reached only by a value outside the enumeration, which then hides nothing.
    return true;
}

void ProduitsListeModele::appliquerFiltres(const QString& recherche, FiltreProduit filtre) {
    const QString requete = recherche.trimmed().toLower();
    QVector<int> lignes;
    lignes.reserve(m_produits.size());
    for (int i = 0; i < m_produits.size(); ++i) {
        // The segment test is cheap, so it runs before the two text searches.
        if (!passeFiltre(m_produits.at(i), filtre)) {
            continue;
        }
        // An empty search keeps every product of the segment. Otherwise a match anywhere in the
        // text is enough: " LAIT " becomes "lait" and finds "Chocolat au lait".
        if (requete.isEmpty() || m_noms.at(i).contains(requete) || m_codes.at(i).contains(requete)) {
            lignes << i;
        }
    }
    // The rows are computed beforehand, so the reset covers only the swap and the view never sees
    // a half-built list.
    beginResetModel();
    m_lignes = std::move(lignes);
    endResetModel();
}

QList<Produit> ProduitsListeModele::produitsAffiches() const {
    QList<Produit> liste;
    liste.reserve(m_lignes.size());
    for (const int i : m_lignes) {
        liste << m_produits.at(i);
    }
    return liste;
}

void ProduitsListeModele::setActivable(bool activable) {
    // A reset makes the view drop its current item and read every row again, so an unchanged value
    // must not cause one.
    if (activable == m_activable) {
        return;
    }
    beginResetModel();
    m_activable = activable;
    endResetModel();
}

void ProduitsListeModele::setActions(bool modifier, bool supprimer, bool etiquettes) {
    if (modifier == m_modifier && supprimer == m_supprimer && etiquettes == m_etiquettes) {
        return;
    }
    beginResetModel();
    m_modifier = modifier;
    m_supprimer = supprimer;
    m_etiquettes = etiquettes;
    endResetModel();
}

void ProduitsListeModele::setVignettes(ChargeurVignettes* vignettes) {
    if (m_vignettes) {
        // Without this, a replaced loader would go on triggering repaints here. m_vignettes is a
        // QPointer, so a loader already destroyed reads as null and is skipped.
        disconnect(m_vignettes, nullptr, this, nullptr);
    }
    m_vignettes = vignettes;
    if (vignettes) {
        connect(vignettes, &ChargeurVignettes::vignettePrete, this, [this] {
            // With no rows the last index would be -1, which is not a valid range.
            if (!m_lignes.isEmpty()) {
                // The view repaints only the rows on screen.
                emit dataChanged(index(0), index(static_cast<int>(m_lignes.size()) - 1),
                                 {Qt::DecorationRole});
            }
        });
    }
}

int ProduitsListeModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lignes.size());
}

// `ligne` must be a shown row, as produit() does not check it. Texts are chosen at each call, so a
// card built after a language change is in the new language.
ContenuCarte ProduitsListeModele::contenu(int ligne) const {
    const Produit& p = produit(ligne);
    ContenuCarte c;
    c.titre = p.nom;
    c.bordure = QColor::fromRgb(ModuleTheme::primary);
    c.coteVignette = kCoteVignette;
    if (!p.actif) {
        c.badge = BadgeCarte{Page::selon("Inactif", "Inactive"), kGris};
    }
    c.lignes << LigneCarte{
        {SegmentCarte{Page::selon("Catégorie : ", "Category: ") + p.categorie, {}, false, false, {}}},
        1,
        10.5};
    c.lignes << LigneCarte{
        {SegmentCarte{Page::selon("Stock : ", "Stock: ") + DisplayFormats::quantite(p.stock) +
                          QStringLiteral("     "),
                      QColor::fromRgb(ModuleTheme::onSurface),
                      false,
                      false,
                      {}},
         SegmentCarte{Page::selon("Prix : ", "Price: ") + DisplayFormats::montant(p.prixVente),
                      QColor::fromRgb(ModuleTheme::primary),
                      true,
                      false,
                      {}}},
        1,
        10.5};
    // Every row keeps its alert line, empty when there is none, so that all rows have one
    // height and the view lays out any number of them at once.
    LigneCarte alerte{{}, 1, 10};
    // Zero is tested first because it is usually below the minimum as well. With a minimum of 5, a
    // stock of 0 or less reads as out of stock, 5 as low, and 6 leaves the line blank.
    if (p.stock <= 0) {
        const QColor rouge = QColor::fromRgb(ModuleTheme::error);
        alerte.segments << SegmentCarte{Page::selon("Rupture de stock", "Out of stock"), rouge, true, false,
                                        m_iconeRupture};
    } else if (p.stock <= static_cast<double>(p.stockMinimum)) {
        alerte.segments << SegmentCarte{Page::selon("Stock faible", "Low stock"), kOrange, true, false,
                                        m_iconeFaible};
    } else {
        alerte.segments << SegmentCarte{QStringLiteral(" "), {}, false, false, {}};
    }
    c.lignes << alerte;

    // The ids added here come back through the list's actionDeclenchee signal, where the page
    // compares them to choose what to run.
    if (m_etiquettes) {
        c.actions << ActionCarte{idEtiquettes(), m_iconeEtiquettes,
                                 Page::selon("Imprimer les étiquettes", "Print labels")};
    }
    if (m_modifier) {
        c.actions << ActionCarte{idModifier(), m_iconeModifier, Page::selon("Modifier", "Edit")};
    }
    if (m_supprimer) {
        c.actions << ActionCarte{idSupprimer(), m_iconeSupprimer, Page::selon("Supprimer", "Delete")};
    }
    // A tap on the row opens the product's statistics, for those who may see them.
    c.activable = m_activable;
    return c;
}

// Falls back to the default picture when there is no loader, no path or no usable image. When the
// loader later signals a picture, dataChanged makes the view ask again.
QPixmap ProduitsListeModele::vignette(int ligne) const {
    const Produit& p = produit(ligne);
    if (!m_vignettes || p.imagePath.trimmed().isEmpty()) {
        return m_parDefaut;
    }
    const std::optional<QPixmap> image = m_vignettes->vignette(p.imagePath);
    return image && !image->isNull() ? *image : m_parDefaut;
}

} // namespace zelvan
