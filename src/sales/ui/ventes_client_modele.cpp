/*
 * Presents a customer's sales as cards, one row per sale in the order received. remplacer() swaps
 * in the sales and the profit flag, and contenu() and vignette() build each row on demand from
 * them. No translated text is stored, so rafraichir() only has to make the views ask again.
 */
#include "sales/ui/ventes_client_modele.h"

#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <cmath>

namespace zelvan {

namespace {
constexpr int kCoteVignette = 40;

// An amount rounded to a whole number, followed by " FCFA", as on the customer's sheet.
QString fcfa(double montant) {
    // Rounding comes before formatting, with halves going away from zero: 1249.5 becomes 1250.
    return DisplayFormats::montant(std::round(montant));
}
} // namespace

VentesClientModele::VentesClientModele(QObject* parent) : CardListModel(parent) {}

void VentesClientModele::remplacer(QList<VenteGroupe> ventes, bool avecBenefices) {
    beginResetModel();
    m_ventes = std::move(ventes);
    // Changed inside the same reset as the sales, so a view cannot show the new list with the old
    // profit setting.
    m_avecBenefices = avecBenefices;
    endResetModel();
}

void VentesClientModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int VentesClientModele::rowCount(const QModelIndex& parent) const {
    // The list is flat: a valid parent is itself a card and has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_ventes.size());
}

QString VentesClientModele::articles(qint64 nombre, bool francais) {
    if (nombre == 0)
        return francais ? QStringLiteral("aucun article") : QStringLiteral("no items");
    if (nombre == 1)
        return francais ? QStringLiteral("1 article") : QStringLiteral("1 item");
    return QString::number(nombre) + (francais ? QStringLiteral(" articles") : QStringLiteral(" items"));
}

// An invalid row gives a default card, so callers need not check the range first.
ContenuCarte VentesClientModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_ventes.size())
        return c;
    const VenteGroupe& v = m_ventes.at(ligne);
    const bool francais = Page::francais();
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const QColor texte = QColor::fromRgb(ModuleTheme::onSurface);
    c.titre = v.reference;
    if (v.estAnnulee())
        c.badge = BadgeCarte{Page::selon("ANNULÉ", "CANCELLED"), QColor::fromRgb(ModuleTheme::error)};
    c.lignes << LigneCarte{
        {SegmentCarte{DisplayFormats::dateFiche(v.dateVente, true), gris, false, false, {}}}};
    c.lignes << LigneCarte{
        {SegmentCarte{articles(v.nombreArticles, francais) + QStringLiteral(" · "), texte, false, false, {}},
         SegmentCarte{fcfa(v.montantTotal), texte, true, false, {}}}};
    LigneCarte fin;
    // The profit segment carries its own trailing separator, so the line simply starts with the
    // payment when profits are hidden.
    if (m_avecBenefices)
        fin.segments << SegmentCarte{Page::selon("Bénéfice : ", "Profit: ") + fcfa(v.benefice) +
                                         QStringLiteral(" · "),
                                     QColor::fromRgb(ModuleTheme::success),
                                     false,
                                     false,
                                     {}};
    // A missing payment mode and one made only of spaces both read as not provided; any other is
    // shown as stored.
    const QString mode = v.modePaiement.value_or(QString());
    fin.segments << SegmentCarte{
        Page::selon("Paiement: ", "Payment: ") +
            (mode.trimmed().isEmpty() ? Page::selon("Non renseigné", "Not provided") : mode),
        gris,
        false,
        false,
        {}};
    c.lignes << fin;
    c.coteVignette = kCoteVignette;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

QPixmap VentesClientModele::vignette(int ligne) const {
    if (ligne < 0 || ligne >= m_ventes.size())
        return {};
    // The picture repeats the cancelled state through its tint, matching the badge's error colour.
    const bool annulee = m_ventes.at(ligne).estAnnulee();
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Recu,
                                    QColor::fromRgb(annulee ? ModuleTheme::error : ModuleTheme::primary),
                                    kCoteVignette);
}

} // namespace zelvan
