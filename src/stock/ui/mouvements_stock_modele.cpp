/*
 * Presents stock movements as cards whose colour, sign and arrow follow the direction of the
 * movement. The model holds the movements, replaced as a whole or extended at the end, and contenu
 * composes each card on request from the static text helpers. An unknown direction is treated as
 * neutral throughout. The three direction pictures are painted once in the constructor and handed
 * out by vignette, which spares a drawing for each card.
 */
#include "stock/ui/mouvements_stock_modele.h"

#include "core/date_iso.h"
#include "core/texte_decimal.h"
#include "stock/filtres_mouvements_stock.h"
#include "ui/page.h"
#include "ui/theme/couleurs_pages.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QPainter>

namespace zelvan {

namespace {

const QColor kVert = CouleursPages::couleur(CouleursPages::vert);
const QColor kRouge = CouleursPages::couleur(CouleursPages::rougeSortie);
const QColor kBleu = CouleursPages::couleur(CouleursPages::bleuNeutre);
// Side of the picture in logical units, used both to paint it and to reserve its place in contenu.
constexpr int kCote = 40;

// Paints at double resolution while keeping logical coordinates: 80 by 80 pixels for a disc of 40.
// The glyph is inset by 9 on each side, leaving 22, and an alpha of 30 out of 255 gives a tint of
// about 12 %.
QPixmap pastille(const QColor& couleur, Glyphes::Glyphe glyphe) {
    QPixmap pix(kCote * 2, kCote * 2);
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QColor pale = couleur;
    pale.setAlpha(30);
    p.setPen(Qt::NoPen);
    p.setBrush(pale);
    p.drawEllipse(QRectF(0, 0, kCote, kCote));
    Glyphes::dessiner(p, QRectF(9, 9, kCote - 18, kCote - 18), glyphe, couleur);
    return pix;
}

} // namespace

MouvementsStockModele::MouvementsStockModele(QObject* parent)
    : CardListModel(parent), m_entree(pastille(kVert, Glyphes::Glyphe::FlecheEntreeDiagonale)),
      m_sortie(pastille(kRouge, Glyphes::Glyphe::FlecheSortieDiagonale)),
      m_neutre(pastille(kBleu, Glyphes::Glyphe::FlecheDouble)) {}

// Resets the model, which invalidates the indexes held by views; ajouter is the lighter path when
// the existing rows stay.
void MouvementsStockModele::remplacer(QList<MouvementStock> mouvements) {
    beginResetModel();
    m_mouvements = std::move(mouvements);
    endResetModel();
}

// Appends by row insertion, so existing rows keep their indexes. The last row announced is
// inclusive: 50 movements held and 20 added announce rows 50 to 69.
void MouvementsStockModele::ajouter(const QList<MouvementStock>& mouvements) {
    // An empty list would announce a last row before the first, which beginInsertRows does not
    // accept.
    if (mouvements.isEmpty()) {
        return;
    }
    const int debut = static_cast<int>(m_mouvements.size());
    beginInsertRows({}, debut, debut + static_cast<int>(mouvements.size()) - 1);
    m_mouvements << mouvements;
    endInsertRows();
}

// A flat list: a valid parent is a card, and a card has no children.
int MouvementsStockModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_mouvements.size());
}

// Central mapping from direction to colour, sign and glyph. libelleSens and vignette test the same
// two words on their own, so a new direction has to be added in all three.
VisuelMouvement MouvementsStockModele::visuel(const QString& sens) {
    if (sens == QLatin1String("entree")) {
        return {kVert, QStringLiteral("+"), static_cast<int>(Glyphes::Glyphe::FlecheEntreeDiagonale)};
    }
    if (sens == QLatin1String("sortie")) {
        return {kRouge, QStringLiteral("-"), static_cast<int>(Glyphes::Glyphe::FlecheSortieDiagonale)};
    }
    return {kBleu, QString(), static_cast<int>(Glyphes::Glyphe::FlecheDouble)};
}

QString MouvementsStockModele::libelleSens(const QString& sens) {
    if (sens == QLatin1String("entree")) {
        return Page::selon("ENTRÉE", "IN");
    }
    if (sens == QLatin1String("sortie")) {
        return Page::selon("SORTIE", "OUT");
    }
    return Page::selon("NEUTRE", "NEUTRAL");
}

QString MouvementsStockModele::nombre(double valeur) {
    return texteNombre(valeur, 2, false);
}

// Text that cannot be read as a date gives a placeholder. The moment is converted to local time
// before the day is taken, so 23:30 UTC shown at UTC+1 falls on the next day. A local 5 March 2024
// at 9:07 gives "05/03/2024  à 09:07" in French.
QString MouvementsStockModele::dateHeure(const QString& dateMouvement) {
    const std::optional<QDateTime> moment = DateIso::lire(dateMouvement);
    if (!moment || !moment->isValid()) {
        return Page::selon("Date inconnue", "Unknown date");
    }
    const QDateTime local = moment->toLocalTime();
    return QStringLiteral("%1/%2/%3  %4 %5")
        .arg(local.date().day(), 2, 10, QLatin1Char('0'))
        .arg(local.date().month(), 2, 10, QLatin1Char('0'))
        .arg(local.date().year())
        .arg(Page::selon("à", "at"), local.time().toString(QStringLiteral("HH:mm")));
}

// Either field is enough, and the sale is tested first: a movement of type achat whose source is
// vente is labelled Ticket.
QString MouvementsStockModele::libelleReference(const MouvementStock& m) {
    if (m.typeMouvement == QLatin1String("vente") || m.sourceType == QLatin1String("vente")) {
        return QStringLiteral("Ticket");
    }
    if (m.typeMouvement == QLatin1String("achat") || m.sourceType == QLatin1String("achat")) {
        return Page::selon("Achat", "Purchase");
    }
    return Page::selon("Référence", "Reference");
}

// A blank name, spaces included, falls back to the product number; for number 12 the French text
// is "Produit #12". Other names are returned untrimmed.
QString MouvementsStockModele::nomProduit(const MouvementStock& m) {
    return m.produitNom.trimmed().isEmpty()
               ? Page::selon("Produit #", "Product #") + QString::number(m.produitId)
               : m.produitNom;
}

// The sign comes from the direction, not from the value, and a neutral movement has none.
QString MouvementsStockModele::quantiteUnites(const MouvementStock& m) {
    return visuel(m.sens).signe + nombre(m.quantite) + Page::selon(" unités", " units");
}

// Builds three to six lines. An inventory gap takes one line where other movements take two, the
// stock change and the date are present on each card, and the reference and observation are added
// when they are not blank.
ContenuCarte MouvementsStockModele::contenu(int ligne) const {
    const MouvementStock& m = m_mouvements.at(ligne);
    const VisuelMouvement v = visuel(m.sens);
    const bool fr = Page::langue() != QLatin1String("en");
    ContenuCarte c;
    c.titre = nomProduit(m);
    c.lignesTitre = 2;
    c.badge = BadgeCarte{libelleSens(m.sens), v.couleur};
    c.coteVignette = kCote;
    c.vignetteRonde = false;
    c.activable = true;

    // An inventory movement without a gap direction drops to the last branch and shows its type
    // and quantity like any other movement.
    const bool inventaire = m.typeMouvement == QLatin1String("inventaire");
    if (inventaire && m.sens == QLatin1String("entree")) {
        c.lignes << LigneCarte{{SegmentCarte{Page::selon("Excédent", "Surplus") + QStringLiteral(" ") +
                                                 v.signe + nombre(m.quantite),
                                             kVert,
                                             true,
                                             false,
                                             {}}},
                               1,
                               10.5};
    } else if (inventaire && m.sens == QLatin1String("sortie")) {
        c.lignes << LigneCarte{{SegmentCarte{Page::selon("Manquant", "Shortage") + QStringLiteral(" ") +
                                                 v.signe + nombre(m.quantite),
                                             kRouge,
                                             true,
                                             false,
                                             {}}},
                               1,
                               10.5};
    } else {
        c.lignes << LigneCarte{{SegmentCarte{libelleTypeMouvement(m.typeMouvement, fr),
                                             QColor::fromRgb(ModuleTheme::onSurface),
                                             false,
                                             false,
                                             {}}},
                               1,
                               10.5};
        // A cancelled movement turns red here whatever its direction, while its badge keeps the
        // colour of the direction.
        c.lignes << LigneCarte{
            {SegmentCarte{quantiteUnites(m), m.annule ? kRouge : v.couleur, true, m.annule, {}}}, 1, 11};
    }
    // Two segments on one line, so that the stock after the movement stands out in the direction's
    // colour against the grey stock before it.
    c.lignes << LigneCarte{
        {SegmentCarte{QStringLiteral("Stock : ") + nombre(m.stockAvant) + QStringLiteral(" → "),
                      QColor::fromRgb(ModuleTheme::onSurfaceVariant),
                      false,
                      false,
                      {}},
         SegmentCarte{nombre(m.stockApres), v.couleur, true, false, {}}},
        1,
        10.5};
    if (!m.reference.trimmed().isEmpty()) {
        c.lignes << LigneCarte{
            {SegmentCarte{libelleReference(m) + QStringLiteral(" : ") + m.reference, {}, false, false, {}}},
            2,
            10.5};
    }
    c.lignes << LigneCarte{
        {SegmentCarte{dateHeure(m.dateMouvement), QColor::fromRgb(ModuleTheme::hint), false, false, {}}},
        1,
        10};
    if (!m.observation.trimmed().isEmpty()) {
        c.lignes << LigneCarte{{SegmentCarte{m.observation.trimmed(), {}, false, false, {}}}, 2, 10};
    }
    return c;
}

// Returns a picture painted in the constructor; copying a QPixmap shares its data, so the cost per
// card is small.
QPixmap MouvementsStockModele::vignette(int ligne) const {
    const QString& sens = m_mouvements.at(ligne).sens;
    if (sens == QLatin1String("entree")) {
        return m_entree;
    }
    if (sens == QLatin1String("sortie")) {
        return m_sortie;
    }
    return m_neutre;
}

} // namespace zelvan
