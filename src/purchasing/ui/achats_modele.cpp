/*
 * Turns the loaded purchase records into the cards that the list view paints. Each request for a
 * row reads one record of m_achats and builds its texts and colours afresh, so after a language
 * change rafraichir has no data to update and just makes the views ask again. The list is either
 * replaced whole or extended at its end. The flag for visible amounts changes only on replacement,
 * so pages appended later follow the flag given with the first page.
 */
#include "purchasing/ui/achats_modele.h"

#include "purchasing/ui/affichage_achats.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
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

AchatsModele::AchatsModele(QObject* parent) : CardListModel(parent) {}

void AchatsModele::remplacer(QList<AchatGroupe> achats, bool montantsVisibles) {
    // The records and the flag change together inside the reset, so no view can read new records
    // with the old flag.
    beginResetModel();
    m_achats = std::move(achats);
    m_montantsVisibles = montantsVisibles;
    endResetModel();
}

void AchatsModele::ajouter(const QList<AchatGroupe>& achats) {
    // An empty page has to stop here: its last row would come before its first, a range
    // beginInsertRows does not accept.
    if (achats.isEmpty())
        return;
    // Both bounds are inclusive and are computed before the append: with 50 records held and 20
    // arriving, the new rows are 50 to 69.
    beginInsertRows({}, static_cast<int>(m_achats.size()),
                    static_cast<int>(m_achats.size() + achats.size() - 1));
    m_achats << achats;
    endInsertRows();
}

void AchatsModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int AchatsModele::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is a card, and a card has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_achats.size());
}

QString AchatsModele::ligneFournisseur(const AchatGroupe& a) {
    QString texte = AffichageAchats::fournisseur(a) + QStringLiteral(" · ") +
                    AffichageAchats::nombreArticles(a.nombreArticles) +
                    Page::selon(QStringLiteral(" article(s)"), QStringLiteral(" item(s)"));
    if (a.modePaiement && !a.modePaiement->trimmed().isEmpty())
        texte += QStringLiteral(" · ") + AffichageAchats::modePaiement(*a.modePaiement);
    return texte;
}

ContenuCarte AchatsModele::contenu(int ligne) const {
    // The row must lie between 0 and size - 1, because at() does not accept any other index.
    const AchatGroupe& a = m_achats.at(ligne);
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    ContenuCarte c;
    c.titre = a.reference;
    if (a.estAnnule())
        c.badge = BadgeCarte{AffichageAchats::marqueAnnule(), QColor::fromRgb(ModuleTheme::error)};
    LigneCarte date;
    date.segments << segment(DisplayFormats::dateHeure(a.dateAchat), secondaire);
    LigneCarte detail;
    detail.segments << segment(ligneFournisseur(a), secondaire);
    c.lignes << date << detail;
    // The flag holds for the whole model, so the cards all have two lines or all have three, which
    // agrees with the uniform heights the class declares.
    if (m_montantsVisibles) {
        LigneCarte montant;
        montant.segments << segment(AffichageAchats::fcfa(a.montantTotal),
                                    a.estAnnule() ? secondaire : QColor::fromRgb(ModuleTheme::primary), true);
        // A cancelled purchase keeps its total on the card, but struck through and in the
        // secondary colour, so it does not read as money spent.
        if (a.estAnnule())
            montant.segments.first().barre = true;
        c.lignes << montant;
    }
    // Same side as the 40 passed in vignette; change the two together.
    c.coteVignette = 40;
    // The detail shows prices: only a user who sees them opens it.
    c.activable = m_montantsVisibles;
    return c;
}

QPixmap AchatsModele::vignette(int ligne) const {
    const QColor couleur =
        QColor::fromRgb(m_achats.at(ligne).estAnnule() ? ModuleTheme::error : ModuleTheme::primary);
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Boite, couleur, 40);
}

} // namespace zelvan
