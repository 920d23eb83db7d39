/*
 * Feeds the card list on which products are picked for label printing, with a count for each.
 * setProduits() loads the products, filtrer() decides which of them have a row, and cocher(),
 * moins() and plus() all change counts through changer(). Counts are stored by product id and not
 * by row, so they survive filtering. selection() then returns the counted products, and contenu()
 * draws a card from the same counts.
 */
#include "catalogue/ui/etiquettes_produits_modele.h"

#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QPainter>
#include <QPixmap>

namespace zelvan {

namespace {
// A tick box, ticked or not, and a minus sign: the kit has no glyph for them.
QIcon caseACocher(bool cochee) {
    // 48 pixels at a ratio of 2 give a 24 by 24 drawing area, so the box from 3 to 21 sits centred
    // with a margin of 3. The ratio must be set before the painter starts, as the coordinates
    // below rely on it.
    QPixmap pix(48, 48);
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor bleu = QColor::fromRgb(ModuleTheme::primary);
    p.setPen(QPen(cochee ? bleu : QColor::fromRgb(ModuleTheme::hint), 2));
    p.setBrush(cochee ? bleu : QColor(Qt::transparent));
    p.drawRoundedRect(QRectF(3, 3, 18, 18), 3, 3);
    if (cochee) {
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8)}));
    }
    return QIcon(pix);
}

QIcon signeMoins(const QColor& couleur) {
    QPixmap pix(48, 48);
    pix.setDevicePixelRatio(2.0);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(couleur, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(3, 3, 18, 18));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
    return QIcon(pix);
}
} // namespace

// The icons are drawn once here and shared by all cards, so contenu() only has to choose between
// them.
EtiquettesProduitsModele::EtiquettesProduitsModele(QObject* parent)
    : CardListModel(parent), m_coche(caseACocher(true)), m_decoche(caseACocher(false)),
      m_moins(signeMoins(QColor::fromRgb(ModuleTheme::primary))),
      m_moinsInactif(signeMoins(QColor::fromRgb(ModuleTheme::divider))),
      m_plus(Glyphes::icone(Glyphes::Glyphe::Plus, QColor::fromRgb(ModuleTheme::primary))) {}

// Starts afresh: earlier counts and any filter are dropped. The lower-case lists grow in step with
// m_produits, since filtrer() reads them by the same index.
void EtiquettesProduitsModele::setProduits(const QList<Produit>& produits) {
    beginResetModel();
    m_produits.clear();
    m_noms.clear();
    m_codes.clear();
    m_categories.clear();
    m_quantites.clear();
    m_lignes.clear();
    for (const Produit& p : produits) {
        // A product without an id is left out because counts are keyed by id, and later code
        // dereferences the id without testing it.
        if (!p.actif || !p.id)
            continue;
        m_produits << p;
        m_noms << p.nom.toLower();
        m_codes << p.codeBarres.toLower();
        m_categories << p.categorie.toLower();
    }
    m_lignes.reserve(m_produits.size());
    for (int i = 0; i < m_produits.size(); ++i)
        m_lignes << i;
    endResetModel();
}

// Keeps the products whose name, barcode or category contains the text, ignoring case and outer
// spaces; an empty text brings all of them back. m_lignes holds indexes into m_produits, so if
// only products 4 and 9 match, it becomes {4, 9} and the list has two rows.
void EtiquettesProduitsModele::filtrer(const QString& texte) {
    const QString requete = texte.trimmed().toLower();
    QVector<int> lignes;
    lignes.reserve(m_produits.size());
    const int n = static_cast<int>(m_produits.size());
    for (int i = 0; i < n; ++i) {
        if (requete.isEmpty() || m_noms.at(i).contains(requete) || m_codes.at(i).contains(requete) ||
            m_categories.at(i).contains(requete))
            lignes << i;
    }
    beginResetModel();
    m_lignes = std::move(lignes);
    endResetModel();
}

// Sets an absolute count. Zero or less removes the entry, so m_quantites holds only counts of 1 or
// more. The row is checked first, as it is used to find the product.
void EtiquettesProduitsModele::changer(int ligne, int quantite) {
    if (ligne < 0 || ligne >= m_lignes.size())
        return;
    const qint64 id = *produit(ligne).id;
    if (quantite <= 0)
        m_quantites.remove(id);
    else
        m_quantites.insert(id, quantite);
    emit dataChanged(index(ligne), index(ligne));
}

void EtiquettesProduitsModele::cocher(int ligne, bool coche) {
    // Ticking sets the count to 1 whatever it was before, and unticking clears it.
    changer(ligne, coche ? 1 : 0);
}

void EtiquettesProduitsModele::moins(int ligne) {
    if (ligne < 0 || ligne >= m_lignes.size())
        return;
    const int q = quantite(*produit(ligne).id);
    // Going from 1 to 0 removes the entry and so unticks the card; at 0 nothing changes.
    if (q >= 1)
        changer(ligne, q - 1);
}

void EtiquettesProduitsModele::plus(int ligne) {
    if (ligne < 0 || ligne >= m_lignes.size())
        return;
    changer(ligne, quantite(*produit(ligne).id) + 1);
}

QList<QPair<Produit, int>> EtiquettesProduitsModele::selection() const {
    QList<QPair<Produit, int>> liste;
    // Walks all loaded products and not just the visible rows, so a counted product hidden by the
    // filter is still included. The result keeps the loading order.
    for (const Produit& p : m_produits) {
        if (const int q = quantite(*p.id); q >= 1)
            liste.append({p, q});
    }
    return liste;
}

int EtiquettesProduitsModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lignes.size());
}

ContenuCarte EtiquettesProduitsModele::contenu(int ligne) const {
    const Produit& p = produit(ligne);
    const int q = quantite(*p.id);
    ContenuCarte c;
    c.titre = p.nom;
    // A count of 1 or more is what makes a card ticked: border, count colour, tick box and minus
    // icon all follow from q.
    c.bordure = q >= 1 ? QColor::fromRgb(ModuleTheme::primary) : QColor::fromRgb(ModuleTheme::divider);
    c.lignes << LigneCarte{
        {SegmentCarte{p.categorie + QStringLiteral(" · ") + p.codeBarres, {}, false, false, {}}}, 1, 10.5};
    c.lignes << LigneCarte{{SegmentCarte{Page::selon("Étiquettes : ", "Labels: ") + QString::number(q),
                                         QColor::fromRgb(q >= 1 ? ModuleTheme::primary : ModuleTheme::hint),
                                         true,
                                         false,
                                         {}}},
                           1,
                           10.5};
    c.actions << ActionCarte{idCocher(), q >= 1 ? m_coche : m_decoche,
                             q >= 1 ? Page::selon("Décocher", "Untick") : Page::selon("Cocher", "Tick")};
    c.actions << ActionCarte{idMoins(), q >= 1 ? m_moins : m_moinsInactif, Page::selon("Moins", "Minus")};
    c.actions << ActionCarte{idPlus(), m_plus, Page::selon("Plus", "Plus")};
    return c;
}

} // namespace zelvan
