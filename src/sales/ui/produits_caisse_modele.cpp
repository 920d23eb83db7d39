/*
 * Serves the checkout grid from one loaded list and a list of shown rows. m_produits, m_noms and
 * m_codes are parallel: one position means the same product in all three. m_lignes holds positions
 * into them, so searching rewrites m_lignes and copies no product. preparer builds the search
 * keys, setProduits installs them and filtrer scans them; contenu and vignette then translate a
 * tile's row through m_lignes.
 */
#include "sales/ui/produits_caisse_modele.h"

#include "ui/lists/chargeur_vignettes.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <utility>

namespace zelvan {

namespace {

const QColor kGris(0x6B, 0x72, 0x80);

// The neutral square with a box, for a product without a usable picture.
QPixmap imageParDefaut() {
    const int cote = ProduitsCaisseModele::coteImage;
    // Twice the side in pixels with a ratio of 2 keeps the picture sharp on dense screens. Drawing
    // still uses 0 to 58, while the pixmap is 116 pixels wide.
    QPixmap pix(cote * 2, cote * 2);
    pix.setDevicePixelRatio(2.0);
    pix.fill(QColor(0xE8, 0xED, 0xF3));
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    // Margins of 0.27 on each side and 0.46 for the glyph add up to 1, which centres it.
    Glyphes::dessiner(p, QRectF(cote * 0.27, cote * 0.27, cote * 0.46, cote * 0.46), Glyphes::Glyphe::Boite,
                      QColor(0x64, 0x74, 0x8B));
    return pix;
}

// A shopping cart on the 24 by 24 grid: the handle, the basket and two wheels.
QIcon iconePanier(const QColor& couleur) {
    QPixmap pix(48, 48);
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QPen trait(couleur, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(trait);
    p.setBrush(Qt::NoBrush);
    QPainterPath chariot;
    chariot.moveTo(2.5, 4);
    chariot.lineTo(5.5, 4);
    chariot.lineTo(8, 15.5);
    chariot.lineTo(18.5, 15.5);
    chariot.lineTo(21, 7.5);
    chariot.lineTo(6.4, 7.5);
    p.drawPath(chariot);
    // The wheels are filled without an outline, so the 2-wide pen does not enlarge their radius of
    // 1.8.
    p.setPen(Qt::NoPen);
    p.setBrush(couleur);
    p.drawEllipse(QPointF(9.5, 19.5), 1.8, 1.8);
    p.drawEllipse(QPointF(17, 19.5), 1.8, 1.8);
    return QIcon(pix);
}

} // namespace

// Both pictures are painted once here and shared by the tiles, rather than drawn again for each
// one.
ProduitsCaisseModele::ProduitsCaisseModele(QObject* parent)
    : TileGridModel(parent), m_parDefaut(imageParDefaut()),
      m_iconeAjout(iconePanier(QColor::fromRgb(ModuleTheme::primary))) {}

// Uses no member of the model, so it can run on another thread before setProduits is called.
ProduitsCaisseModele::Catalogue ProduitsCaisseModele::preparer(QList<Produit> produits) {
    Catalogue c;
    c.noms.reserve(produits.size());
    c.codes.reserve(produits.size());
    for (const Produit& p : std::as_const(produits)) {
        c.noms << p.nom.toLower();
        c.codes << p.codeBarres.toLower();
    }
    // Moved last, because the loop above still reads the products.
    c.produits = std::move(produits);
    return c;
}

void ProduitsCaisseModele::setProduits(Catalogue catalogue) {
    // Sized before the catalogue's lists are moved away. At first each row shows the product at
    // the same position.
    QVector<int> lignes(catalogue.produits.size());
    for (int i = 0; i < lignes.size(); ++i) {
        lignes[i] = i;
    }
    beginResetModel();
    m_produits = std::move(catalogue.produits);
    m_noms = std::move(catalogue.noms);
    m_codes = std::move(catalogue.codes);
    m_lignes = std::move(lignes);
    m_requete.clear();
    endResetModel();
}

// The shown rows are built aside and swapped in between the reset calls, because the narrowing
// pass still reads the old m_lignes.
void ProduitsCaisseModele::filtrer(const QString& recherche) {
    const QString requete = recherche.trimmed().toLower();
    QVector<int> lignes;
    if (requete.isEmpty()) {
        lignes.resize(m_produits.size());
        for (int i = 0; i < lignes.size(); ++i) {
            lignes[i] = i;
        }
    } else {
        // Typing one more letter only narrows the tiles already shown.
        const bool affiner = !m_requete.isEmpty() && requete.contains(m_requete);
        const auto garder = [&](int i) {
            if (m_noms.at(i).contains(requete) || m_codes.at(i).contains(requete)) {
                lignes << i;
            }
        };
        if (affiner) {
            lignes.reserve(m_lignes.size());
            // m_lignes is already in loaded order, and walking it in sequence keeps that order.
            for (const int i : std::as_const(m_lignes)) {
                garder(i);
            }
        } else {
            lignes.reserve(m_produits.size());
            for (int i = 0; i < m_produits.size(); ++i) {
                garder(i);
            }
        }
    }
    beginResetModel();
    m_lignes = std::move(lignes);
    m_requete = requete;
    endResetModel();
}

QList<Produit> ProduitsCaisseModele::produitsAffiches() const {
    QList<Produit> liste;
    liste.reserve(m_lignes.size());
    for (const int i : m_lignes) {
        liste << m_produits.at(i);
    }
    return liste;
}

void ProduitsCaisseModele::setEnregistrementEnCours(bool enCours) {
    if (enCours == m_enregistrement) {
        return;
    }
    m_enregistrement = enCours;
    // Without rows, the last index would be built from -1.
    if (!m_lignes.isEmpty()) {
        // The flags change with it; the grid repaints the tiles on screen only.
        emit dataChanged(index(0), index(static_cast<int>(m_lignes.size()) - 1));
    }
}

void ProduitsCaisseModele::setVignettes(ChargeurVignettes* vignettes) {
    // The old loader is detached first, otherwise its signals would go on repainting the tiles.
    // Setting the same loader twice therefore leaves a single connection.
    if (m_vignettes) {
        disconnect(m_vignettes, nullptr, this, nullptr);
    }
    m_vignettes = vignettes;
    if (vignettes) {
        // The handler does not look at which picture is ready, so it announces every row, but for
        // the decoration alone.
        connect(vignettes, &ChargeurVignettes::vignettePrete, this, [this] {
            if (!m_lignes.isEmpty()) {
                emit dataChanged(index(0), index(static_cast<int>(m_lignes.size()) - 1),
                                 {Qt::DecorationRole});
            }
        });
    }
}

int ProduitsCaisseModele::rowCount(const QModelIndex& parent) const {
    // A flat list: tiles have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_lignes.size());
}

ContenuTuile ProduitsCaisseModele::contenu(int ligne) const {
    const Produit& p = produit(ligne);
    const bool rupture = estEnRupture(p);
    ContenuTuile c;
    c.titre = p.nom;
    c.lignesTitre = 2;
    c.sousTitre = p.categorie;
    c.valeur = DisplayFormats::montant(std::round(p.prixVente));
    c.coteVignette = coteImage;
    if (rupture) {
        c.badges << BadgeTuile{Page::selon("Rupture", "Out of stock"), QColor::fromRgb(ModuleTheme::error)};
    } else {
        c.badges << BadgeTuile{Page::selon("Stock : ", "Stock: ") + DisplayFormats::quantite(p.stock),
                               QColor::fromRgb(ModuleTheme::success)};
    }
    if (!p.actif) {
        c.badges << BadgeTuile{Page::selon("Inactif", "Inactive"), kGris};
    }
    c.iconeAction = m_iconeAjout;
    c.libelleAction = rupture ? Page::selon("Produit en rupture de stock", "product out of stock")
                              : Page::selon("Ajouter au panier", "Add to cart");
    // Greyed and inert are separate states. An inactive product with stock 3 is greyed yet reacts;
    // with stock 0 it carries both chips and does not react.
    c.grise = rupture || !p.actif;
    c.activable = !rupture && !m_enregistrement;
    return c;
}

QPixmap ProduitsCaisseModele::vignette(int ligne) const {
    const Produit& p = produit(ligne);
    // m_vignettes is a QPointer, so it becomes null if the loader is destroyed, and the tiles fall
    // back to the placeholder.
    if (!m_vignettes || p.imagePath.trimmed().isEmpty()) {
        return m_parDefaut;
    }
    const std::optional<QPixmap> image = m_vignettes->vignette(p.imagePath);
    // No value and a null pixmap are treated alike. When the loader signals a picture, the repaint
    // asks for it again.
    return image && !image->isNull() ? *image : m_parDefaut;
}

} // namespace zelvan
