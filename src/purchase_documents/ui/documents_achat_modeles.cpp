/*
 * Turns lists of orders, receipts and purchase bills into cards for a view. Each model keeps the
 * list given to remplacer; contenu builds a row's card from it on demand, and vignette gives its
 * picture. Nothing built is stored, so a change of data, width or language only has to make the
 * view ask again, which is done by a model reset. A reset also makes the view lose its selection
 * and current row.
 */
#include "purchase_documents/ui/documents_achat_modeles.h"

#include "purchase_documents/ui/affichage_documents_achat.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
// Used both for the side announced in contenu and for the picture drawn in vignette; the two must
// stay equal for the picture to fit its place.
constexpr int kCote = 40;

SegmentCarte segment(const QString& texte, const QColor& couleur, bool gras = false) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = couleur;
    s.gras = gras;
    return s;
}
} // namespace

// The list and the right to see amounts change inside one reset, so a view cannot draw the new
// orders under the former right.
void CommandesModele::remplacer(const QList<CommandeFournisseur>& commandes, bool montantsVisibles) {
    beginResetModel();
    m_commandes = commandes;
    m_montantsVisibles = montantsVisibles;
    endResetModel();
}

// An unchanged value returns early, which spares the view a reset and the loss of its selection.
void CommandesModele::setEtroit(bool etroit) {
    if (etroit == m_etroit)
        return;
    m_etroit = etroit;
    rafraichir();
}

// A reset with no change of data: its one effect is to make the view read the cards again.
void CommandesModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

// The list is flat: a valid parent is a row, and rows have no children.
int CommandesModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_commandes.size());
}

// A row out of range gives an empty card. The total, when visible, is a badge on a wide card and a
// bold third line on a narrow one, where a badge would compete with the title for room.
ContenuCarte CommandesModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_commandes.size())
        return c;
    const CommandeFournisseur& commande = m_commandes.at(ligne);
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = commande.reference;
    LigneCarte fournisseur;
    fournisseur.segments << segment(commande.fournisseurNomHistorique, secondaire);
    LigneCarte statut;
    statut.segments << segment(commande.statut, secondaire);
    c.lignes << fournisseur << statut;
    if (m_montantsVisibles) {
        const QString total = AffichageDocumentsAchat::montant(commande.total, commande.devise);
        if (m_etroit) {
            LigneCarte montant;
            montant.segments << segment(total, QColor::fromRgb(ModuleTheme::onSurface), true);
            c.lignes << montant;
        } else {
            c.badge = BadgeCarte{total, QColor::fromRgb(ModuleTheme::primary)};
        }
    }
    c.coteVignette = kCote;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

// The row is ignored, as orders share one picture whatever their status.
QPixmap CommandesModele::vignette(int) const {
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Chariot, QColor::fromRgb(ModuleTheme::primary), kCote);
}

void BonsReceptionModele::remplacer(const QList<BonReceptionFournisseur>& bons) {
    beginResetModel();
    m_bons = bons;
    endResetModel();
}

// Status and origin texts are translated each time contenu runs, so this is enough to change their
// language.
void BonsReceptionModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

// Compares with the stored codes, not with displayed texts. A code that is not among the three is
// returned as it stands, so it stays visible rather than giving an empty label.
QString BonsReceptionModele::libelleStatut(const QString& statut) {
    if (statut == BonReceptionFournisseur::brouillon())
        return Page::selon("Brouillon", "Draft");
    if (statut == BonReceptionFournisseur::valide())
        return Page::selon("Validés", "Validated");
    if (statut == BonReceptionFournisseur::annule())
        return Page::selon("Annulé", "Cancelled");
    return statut;
}

int BonsReceptionModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_bons.size());
}

// A receipt without an order reference is named as a direct receipt, which keeps two lines on each
// card.
ContenuCarte BonsReceptionModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_bons.size())
        return c;
    const BonReceptionFournisseur& bon = m_bons.at(ligne);
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = bon.reference;
    LigneCarte fournisseur;
    fournisseur.segments << segment(
        bon.fournisseurNomHistorique + QStringLiteral(" · ") + libelleStatut(bon.statut), secondaire);
    LigneCarte commande;
    commande.segments << segment(bon.commandeFournisseurReference.isEmpty()
                                     ? Page::selon("Réception libre", "Direct receipt")
                                     : bon.commandeFournisseurReference,
                                 secondaire);
    c.lignes << fournisseur << commande;
    c.coteVignette = kCote;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

// The range is tested before at(), which must not be given an index outside the list. A row out of
// range gets the ordinary colour, like a receipt that is not a draft.
QPixmap BonsReceptionModele::vignette(int ligne) const {
    const bool brouillon = ligne >= 0 && ligne < m_bons.size() && m_bons.at(ligne).estBrouillon();
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Boite,
                                    QColor::fromRgb(brouillon ? ModuleTheme::warning : ModuleTheme::primary),
                                    kCote);
}

// The amounts' visibility arrives with the bills and is changed in the same reset, as for the
// orders.
void BonsAchatModele::remplacer(const QList<BonAchatFournisseur>& bons, bool montantsVisibles) {
    beginResetModel();
    m_bons = bons;
    m_montantsVisibles = montantsVisibles;
    endResetModel();
}

void BonsAchatModele::setEtroit(bool etroit) {
    if (etroit == m_etroit)
        return;
    m_etroit = etroit;
    rafraichir();
}

void BonsAchatModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int BonsAchatModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_bons.size());
}

// Unlike on the order card, the amounts have their own line at both widths; it is the two status
// codes that move, from the badge to a last bold line. With amounts a wide card has three lines
// and a narrow one four; without them, two and three.
ContenuCarte BonsAchatModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_bons.size())
        return c;
    const BonAchatFournisseur& bon = m_bons.at(ligne);
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    c.titre = bon.reference;
    LigneCarte fournisseur;
    fournisseur.segments << segment(bon.fournisseurNomHistorique, secondaire);
    LigneCarte date;
    date.segments << segment(bon.dateAchat.date().toString(QStringLiteral("dd/MM/yyyy")) +
                                 QStringLiteral(" · ") + bon.typeOrigine,
                             secondaire);
    c.lignes << fournisseur << date;
    if (m_montantsVisibles) {
        using AffichageDocumentsAchat::montant;
        LigneCarte montants;
        montants.segments << segment(QStringLiteral("Total ") + montant(bon.total) +
                                         QStringLiteral(" · Payé ") + montant(bon.montantPaye) +
                                         QStringLiteral(" · Reste ") + montant(bon.montantRestant),
                                     QColor::fromRgb(ModuleTheme::onSurface));
        c.lignes << montants;
    }
    const QString codes = bon.statutDocumentaire + QStringLiteral(" · ") + bon.etatReglement;
    if (m_etroit) {
        LigneCarte etat;
        etat.segments << segment(codes, secondaire, true);
        c.lignes << etat;
    } else {
        // The badge turns to the warning colour for a draft. The narrow line keeps the secondary
        // colour, so there the picture's colour alone marks the draft.
        c.badge = BadgeCarte{
            codes, QColor::fromRgb(bon.estBrouillon() ? ModuleTheme::warning : ModuleTheme::primary)};
    }
    c.coteVignette = kCote;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

// Same rule as for receipts: warning colour for a draft, primary for the rest and for a row out of
// range.
QPixmap BonsAchatModele::vignette(int ligne) const {
    const bool brouillon = ligne >= 0 && ligne < m_bons.size() && m_bons.at(ligne).estBrouillon();
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Recu,
                                    QColor::fromRgb(brouillon ? ModuleTheme::warning : ModuleTheme::primary),
                                    kCote);
}

} // namespace zelvan
