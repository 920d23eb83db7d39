/*
 * Turns the register sessions into painted card contents and hands them to the view in growing
 * slices. remplacer stores the whole list but exposes only its first slice; the view then calls
 * canFetchMore and fetchMore to widen it. m_lignes is the border between exposed and waiting
 * sessions, and rowCount, canFetchMore and contenu all rely on it. Texts are composed on each call
 * of contenu, so nothing in a chosen language is stored here.
 */
#include "cash/ui/historique_caisses_modele.h"

#include "cash/ui/cartes_caisse.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <algorithm>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
constexpr int kParLot = 100;
} // namespace

// With 250 sessions the view starts at 100 rows, then fetchMore brings it to 200 and to 250. A
// list shorter than one batch is exposed whole, and an empty one gives no row.
void HistoriqueCaissesModele::remplacer(const QList<Caisse>& sessions) {
    beginResetModel();
    m_sessions = sessions;
    m_lignes = static_cast<int>(std::min<qsizetype>(m_sessions.size(), kParLot));
    endResetModel();
}

// The empty reset drops what the view has read, so it asks contenu again and gets the texts in the
// current language. The number of exposed rows is kept.
void HistoriqueCaissesModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int HistoriqueCaissesModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_lignes;
}

bool HistoriqueCaissesModele::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && m_lignes < m_sessions.size();
}

void HistoriqueCaissesModele::fetchMore(const QModelIndex& parent) {
    if (!canFetchMore(parent))
        return;
    // The last batch is cut at the end of the list: from 200 rows of 250, fin is 250 and the
    // inserted rows are 200 to 249, since beginInsertRows takes an inclusive last row.
    const int fin = static_cast<int>(std::min<qsizetype>(m_sessions.size(), m_lignes + kParLot));
    beginInsertRows({}, m_lignes, fin - 1);
    m_lignes = fin;
    endInsertRows();
}

ContenuCarte HistoriqueCaissesModele::contenu(int ligne) const {
    ContenuCarte c;
    // The bound is the exposed count, not the size of m_sessions: a session still waiting for its
    // batch yields an empty card.
    if (ligne < 0 || ligne >= m_lignes)
        return c;
    const Caisse& s = m_sessions.at(ligne);
    const bool ouverte = s.statut == Caisse::statutOuverte;
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const QColor texte = QColor::fromRgb(ModuleTheme::onSurface);
    c.titre = ouverte ? Page::selon("Caisse ouverte", "Register open")
                      : Page::selon("Caisse clôturée", "Register closed");
    c.badge =
        BadgeCarte{ouverte ? Page::selon("OUVERTE", "OPEN") : Page::selon("FERMÉE", "CLOSED"),
                   ouverte ? QColor::fromRgb(ModuleTheme::success) : QColor::fromRgb(ModuleTheme::hint)};
    c.lignes << LigneCarte{
        {SegmentCarte{Page::selon("Ouverture : ", "Opening: ") + DisplayFormats::dateHeure(s.dateOuverture),
                      secondaire,
                      false,
                      false,
                      {}}},
        1,
        9.5};
    // Each figure on a line of its own: its icon and label in grey, its value after them.
    const auto chiffre = [&](G glyphe, const QString& libelle, const QString& valeur, bool gras) {
        c.lignes << LigneCarte{{SegmentCarte{QStringLiteral(" ") + libelle + QStringLiteral(" : "),
                                             secondaire, false, false, Glyphes::icone(glyphe, secondaire)},
                                SegmentCarte{valeur, texte, gras, false, {}}},
                               1,
                               10.5};
    };
    chiffre(G::Billets, Page::selon("Fond initial", "Initial fund"),
            CartesCaisse::montant(s.fondInitial, s.devise), false);
    chiffre(G::Portefeuille, Page::selon("Fond théorique", "Theoretical fund"),
            CartesCaisse::montant(s.fondTheorique, s.devise), false);
    // An open session has no count, variance or closing line. For a closed one, a missing count is
    // worded as such rather than shown as zero.
    if (!ouverte) {
        chiffre(G::Caisse, Page::selon("Fond compté", "Counted fund"),
                s.fondCompte ? CartesCaisse::montant(*s.fondCompte, s.devise)
                             : Page::selon("Non renseignée", "Not provided"),
                false);
        chiffre(G::Attention, Page::selon("Écart", "Variance"), CartesCaisse::montant(s.ecart, s.devise),
                true);
        // A blank closing time counts as absent, which also keeps the dereference below behind a
        // check.
        const bool sansCloture = !s.dateFermeture || s.dateFermeture->trimmed().isEmpty();
        chiffre(G::CadenasFerme, Page::selon("Clôture", "Closing"),
                sansCloture ? Page::selon("Non clôturée", "Not closed")
                            : DisplayFormats::dateHeure(*s.dateFermeture),
                false);
    }
    if (!s.utilisateurNom.trimmed().isEmpty())
        chiffre(G::Personne, Page::selon("Utilisateur", "User"), s.utilisateurNom, false);
    if (!s.observation.trimmed().isEmpty())
        c.lignes << LigneCarte{
            {SegmentCarte{
                Page::selon("Observation : ", "Note: ") + s.observation.trimmed(), texte, false, false, {}}},
            3,
            10.0};
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    // Without an id there is no session to open, so the card does not react.
    c.activable = s.id.has_value();
    return c;
}

} // namespace zelvan
