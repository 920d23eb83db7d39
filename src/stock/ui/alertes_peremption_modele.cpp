/*
 * Turns a list of lots with their expiry category into cards for a list view. remplacer() swaps
 * the whole list and the two display rights, then the view asks for the count, the content and the
 * thumbnail of each row. Texts and colours are built on request from the stored entries, and the
 * category gives the badge, the deadline line and the thumbnail the same colour.
 */
#include "stock/ui/alertes_peremption_modele.h"

#include "stock/ui/affichage_lots.h"
#include "stock/ui/vue_icone_stock.h"
#include "stock/ui/vue_peremption.h"
#include "ui/page.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
SegmentCarte segment(const QString& texte, const QColor& couleur, bool gras = false) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = couleur;
    s.gras = gras;
    return s;
}
} // namespace

AlertesPeremptionModele::AlertesPeremptionModele(QObject* parent) : CardListModel(parent) {}

// The list and both rights change inside one model reset, so that a view cannot read new lots with
// old rights. Row numbers and indexes obtained earlier are no longer valid afterwards.
void AlertesPeremptionModele::remplacer(QList<LotPilotage> lots, bool voitPrix, bool voitValeur) {
    beginResetModel();
    m_lots = std::move(lots);
    m_voitPrix = voitPrix;
    m_voitValeur = voitValeur;
    endResetModel();
}

int AlertesPeremptionModele::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a card, and a card has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_lots.size());
}

// Expects a row between 0 and rowCount() - 1, as at() does not accept another index.
ContenuCarte AlertesPeremptionModele::contenu(int ligne) const {
    const LotPilotage& entree = m_lots.at(ligne);
    const Lot& lot = entree.lot;
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const QColor couleur = VuePeremption::couleur(entree.categorie);
    ContenuCarte c;
    c.titre = lot.produitNom ? *lot.produitNom
                             : Page::selon(QStringLiteral("Produit indisponible"),
                                           QStringLiteral("Unavailable product"));
    c.badge = BadgeCarte{VuePeremption::badge(entree.categorie), couleur};
    LigneCarte numero;
    numero.segments << segment(
        Page::selon(QStringLiteral("Lot : "), QStringLiteral("Batch: ")) + lot.numeroLot, secondaire);
    LigneCarte chiffres;
    chiffres.segments << segment(Page::selon(QStringLiteral("Quantité : "), QStringLiteral("Quantity: ")) +
                                     AffichageLots::quantite(lot.quantiteDisponible),
                                 secondaire);
    // Price and value have separate rights. The quantity is shown in either case, and the leading
    // spaces set the amounts apart on the same line.
    if (m_voitPrix) {
        chiffres.segments << segment(
            QStringLiteral("    ") +
                Page::selon(QStringLiteral("Prix achat : "), QStringLiteral("Purchase price: ")) +
                AffichageLots::montant(lot.prixAchat),
            secondaire);
    }
    // The value is the remaining quantity times the purchase price: 2.5 units at 1000 show "2.50"
    // as quantity and "2500 FCFA" as value. With this right alone, the purchase price is not
    // displayed, though it can be worked out from the two figures.
    if (m_voitValeur) {
        chiffres.segments << segment(QStringLiteral("    ") + QStringLiteral("Valeur : ") +
                                         AffichageLots::montant(lot.quantiteDisponible * lot.prixAchat),
                                     secondaire);
    }
    LigneCarte peremption;
    peremption.segments << segment(
        Page::selon(QStringLiteral("Péremption : "), QStringLiteral("Expiration: ")) +
            (lot.datePeremption
                 ? AffichageLots::date(*lot.datePeremption)
                 : Page::selon(QStringLiteral("Non renseignée"), QStringLiteral("Not provided"))),
        secondaire);
    LigneCarte echeance;
    echeance.segments << segment(VuePeremption::texteEcheance(entree), couleur, true);
    c.lignes << numero << chiffres << peremption << echeance;
    // Same side as the 40 passed in vignette(); change the two together so the picture fits its
    // place.
    c.coteVignette = 40;
    c.actions << ActionCarte{
        QStringLiteral("ouvrir"),
        Glyphes::icone(Glyphes::Glyphe::Chevron, QColor::fromRgb(ModuleTheme::onSurfaceVariant)),
        Page::selon(QStringLiteral("Voir le détail"), QStringLiteral("View detail"))};
    c.activable = true;
    return c;
}

QPixmap AlertesPeremptionModele::vignette(int ligne) const {
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Couches,
                                    VuePeremption::couleur(m_lots.at(ligne).categorie), 40);
}

} // namespace zelvan
