/*
 * Turns the loaded receivables into card contents for a list view. The model holds no receivable
 * itself: m_indexes maps each row to a position in the search object it refers to, and creance()
 * and nomClient() go through that mapping. contenu() and vignette() build the card from the
 * current data at each call, so a reset is enough to show changed values. The search object must
 * outlive the model, and when its receivables are replaced the indexes must be given again through
 * afficher().
 */
#include "customers/ui/creances_modele.h"

#include "customers/ui/affichage_creances.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
// Used both for the side announced in contenu() and for the pixmap drawn by vignette(), so the two
// keep the same size.
constexpr int kCoteBadge = 44;

} // namespace

CreancesModele::CreancesModele(const RechercheCreances& donnees, Droits droits, QObject* parent)
    : CardListModel(parent), m_donnees(donnees), m_droits(droits) {}

// Replaces the row mapping inside a model reset, so that a view does not pair the old row count
// with the new indexes. With {4, 0}, row 0 shows receivable 4 and row 1 shows receivable 0.
void CreancesModele::afficher(const QList<int>& indexes) {
    beginResetModel();
    m_indexes = indexes;
    endResetModel();
}

// Keeps the rows as they are and makes the attached views ask for their contents again.
void CreancesModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

// There is no range check here: the row must be below rowCount() and its index must still exist in
// the loaded receivables. Don't keep the reference across a reload.
const CreanceClient& CreancesModele::creance(int ligne) const {
    return m_donnees.creances().at(m_indexes.at(ligne));
}

const QString& CreancesModele::nomClient(int ligne) const {
    return m_donnees.nomClient(m_indexes.at(ligne));
}

// The list is flat, so a valid parent, which would be a row, has no children.
int CreancesModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_indexes.size());
}

// A receivable that is neither active nor cancelled still gets "echeance": with all three rights
// the result is that single id.
QStringList CreancesModele::actions(const CreanceClient& creance, const Droits& droits) {
    QStringList ids;
    if (creance.estActive() && droits.payer)
        ids << QStringLiteral("paiement");
    if (!creance.estAnnulee() && droits.modifierEcheance)
        ids << QStringLiteral("echeance");
    if (creance.estActive() && droits.annuler)
        ids << QStringLiteral("annuler");
    return ids;
}

ContenuCarte CreancesModele::contenu(int ligne) const {
    ContenuCarte c;
    // Checked before creance(), which would index out of bounds; a row outside the list gives an
    // empty card.
    if (ligne < 0 || ligne >= m_indexes.size())
        return c;
    const CreanceClient& cr = creance(ligne);
    const bool francais = Page::francais();
    const QColor couleur = AffichageCreances::couleurStatut(cr.statut);
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const QColor texte = QColor::fromRgb(ModuleTheme::onSurface);
    c.titre = nomClient(ligne);
    c.badge = BadgeCarte{AffichageCreances::libelleStatut(cr.statut, francais), couleur};
    c.lignes << LigneCarte{{SegmentCarte{cr.reference, gris, false, false, {}}}, 1, 9.5};
    // Returns a grey label and its amount in the given colour as two segments, so that several
    // amounts can be appended to one line.
    const auto valeur = [&](const QString& libelle, double montant, const QColor& teinte) {
        return QList<SegmentCarte>{
            SegmentCarte{libelle + QStringLiteral(" : "), gris, false, false, {}},
            SegmentCarte{AffichageCreances::montant(montant), teinte, true, false, {}}};
    };
    const QString blanc = QStringLiteral("     ");
    LigneCarte montants;
    montants.segments << valeur(Page::selon("Montant initial", "Initial amount"), cr.montantInitial, texte);
    montants.segments << SegmentCarte{blanc, gris, false, false, {}};
    montants.segments << valeur(Page::selon("Montant payé", "Amount paid"), cr.montantPaye, texte);
    c.lignes << montants;
    // The rest on a line of its own: a narrow card cuts the end of a line, never this figure.
    c.lignes << LigneCarte{valeur(Page::selon("Reste dû", "Amount due"), cr.resteDu, couleur)};
    LigneCarte dates;
    dates.segments << SegmentCarte{Page::selon("Créée le ", "Created on ") +
                                       AffichageCreances::date(cr.dateCreation),
                                   gris, false, false, Glyphes::icone(G::Calendrier, gris)};
    dates.segments << SegmentCarte{blanc, gris, false, false, {}};
    const QString echeance =
        cr.dateEcheance ? Page::selon("Échéance : ", "Due date: ") + AffichageCreances::date(*cr.dateEcheance)
                        : Page::selon("Échéance non définie", "No due date set");
    // Lateness colours the due date alone on this line, with the colour of the overdue status, so
    // it matches the badge of an overdue receivable.
    const bool retard = cr.estEnRetard();
    const QColor rouge = AffichageCreances::couleurStatut(StatutsCreance::enRetard);
    dates.segments << SegmentCarte{echeance, retard ? rouge : gris, retard, false, {}};
    dates.taillePoints = 9.5;
    c.lignes << dates;
    c.coteVignette = kCoteBadge;
    // The final branch takes whatever id is left as the cancellation, so an id added to actions()
    // needs a branch of its own here.
    for (const QString& id : actions(cr, m_droits)) {
        if (id == QLatin1String("paiement"))
            c.actions << ActionCarte{id, Glyphes::icone(G::Billets, QColor::fromRgb(ModuleTheme::primary)),
                                     Page::selon("Enregistrer un paiement", "Record a payment")};
        else if (id == QLatin1String("echeance"))
            c.actions << ActionCarte{id, Glyphes::icone(G::Calendrier, QColor::fromRgb(ModuleTheme::primary)),
                                     Page::selon("Modifier l’échéance", "Update due date")};
        else
            c.actions << ActionCarte{id, Glyphes::icone(G::Annuler, rouge),
                                     Page::selon("Annuler la créance", "Cancel receivable")};
    }
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    return c;
}

QPixmap CreancesModele::vignette(int ligne) const {
    if (ligne < 0 || ligne >= m_indexes.size())
        return {};
    return Glyphes::pastilleTeintee(G::Personne, AffichageCreances::couleurStatut(creance(ligne).statut),
                                    kCoteBadge);
}

} // namespace zelvan
