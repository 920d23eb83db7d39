/*
 * Shows one inventory read-only, under a header with its audit lines and four figures. The
 * constructor builds the fixed widgets once and starts charger, which reads the inventory and its
 * lines in a background task, then stores them in the page and hands the lines to the card model.
 * Every change of state ends in afficher, which picks between loading, error and content from
 * m_chargement, m_erreur and m_inventaire, so these must be set before it is called. A change of
 * language goes through retranslate, which redraws from the data already read and asks the service
 * for nothing.
 */
#include "inventory/ui/detail_inventaire_page.h"

#include "inventory/inventaire_exception.h"
#include "inventory/inventaire_service.h"
#include "inventory/tableau_bord_inventaire.h"
#include "ui/background_task.h"
#include "ui/layout/card.h"
#include "ui/layout/responsive_grid.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/lists/status_chip.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

using G = Glyphes::Glyphe;

// What one background read brings back. An unknown id leaves inventaire empty, and lignes then
// stays empty too.
struct Lecture {
    std::optional<Inventaire> inventaire;
    QList<DetailInventaire> lignes;
};

// Used where no theme colour applies: a status that badge does not know, and a line nobody
// counted.
const QColor grisBleu = QColor(0x45, 0x5A, 0x64);

// The shortest decimal text of a real, always with a fractional part ("12.0", "2.5").
QString reel(double v) {
    // The shortest form drops a useless fraction, so 12 comes out as "12" and 2.5 as "2.5"; the
    // next step turns the first into "12.0".
    QString t = QString::number(v, 'g', QLocale::FloatingPointShortest);
    // Infinite and NaN values are left alone, as is a text with an exponent, where a trailing ".0"
    // would spoil the number: 1e+20 stays "1e+20".
    if (std::isfinite(v) && !t.contains(QLatin1Char('.')) && !t.contains(QLatin1Char('e')))
        t += QStringLiteral(".0");
    return t;
}

// The joining word stays outside the format strings, because Qt would read the letters of "at"
// there as AM/PM and time zone codes. An invalid date gives two empty texts around that word.
QString dateHeure(const QDateTime& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy")) + Page::selon(" à ", " at ") +
           d.toString(QStringLiteral("HH:mm"));
}

// The label and colour of a status. A status that is neither draft nor validated is shown exactly
// as stored, so a new one still appears, though untranslated.
std::pair<QString, QColor> badge(const QString& statut) {
    if (statut == Inventaire::statutBrouillon())
        return {Page::selon("Brouillon", "Draft"), QColor::fromRgb(ModuleTheme::warning)};
    if (statut == Inventaire::statutValide())
        return {Page::selon("Validés", "Validated"), QColor::fromRgb(ModuleTheme::success)};
    return {statut, grisBleu};
}

SegmentCarte segment(const QString& texte, const QColor& couleur, bool gras = false) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = couleur;
    s.gras = gras;
    return s;
}

LigneCarte ligneTexte(const QString& texte, const QColor& couleur, bool gras = false) {
    LigneCarte l;
    l.segments << segment(texte, couleur, gras);
    return l;
}

} // namespace

// A full reset, since a new read may share no line with the old one; views drop their current
// index and selection with it.
void LignesDetailInventaireModele::remplacer(const QList<DetailInventaire>& lignes) {
    beginResetModel();
    m_lignes = lignes;
    endResetModel();
}

// Has the views ask for the card texts again after a change of language, without a reset, since
// the lines themselves are the same. With no lines the last index would be -1, hence the test.
void LignesDetailInventaireModele::rafraichir() {
    if (!m_lignes.isEmpty())
        emit dataChanged(index(0), index(static_cast<int>(m_lignes.size()) - 1));
}

// A flat list: only the invisible root has rows, so a valid parent gets 0.
int LignesDetailInventaireModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_lignes.size());
}

// Builds the card afresh at each call, so its texts follow the current language. rang is not
// checked here and must be at least 0 and below rowCount().
ContenuCarte LignesDetailInventaireModele::contenu(int rang) const {
    const DetailInventaire& d = m_lignes[rang];
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    ContenuCarte c;
    c.titre = d.produitNom;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    if (d.unite && !d.unite->trimmed().isEmpty())
        c.lignes << ligneTexte(Page::selon("Unité : ", "Unit: ") + d.unite->trimmed(), secondaire);
    c.lignes << ligneTexte(
        Page::selon("Stock théorique : ", "Theoretical stock: ") + reel(d.stockTheorique) +
            Page::selon("  ·  Stock physique : ", "  ·  Physical stock: ") +
            (d.stockPhysique ? reel(*d.stockPhysique) : Page::selon("Non compté", "Not counted")),
        secondaire);
    // The stored difference decides the wording; the two stocks are not compared again. The plus
    // sign is written by hand because the number's text has none, while the minus comes with the
    // number: 3 gives "Surplus  +3.0" and -2.5 gives "Shortage  -2.5". Only an exact 0 counts as
    // matching.
    if (!d.ecart)
        c.lignes << ligneTexte(Page::selon("Non compté", "Not counted"), grisBleu, true);
    else if (*d.ecart > 0)
        c.lignes << ligneTexte(Page::selon("Excédent  +", "Surplus  +") + reel(*d.ecart),
                               QColor::fromRgb(ModuleTheme::success), true);
    else if (*d.ecart < 0)
        c.lignes << ligneTexte(Page::selon("Manquant  ", "Shortage  ") + reel(*d.ecart),
                               QColor::fromRgb(ModuleTheme::error), true);
    else
        c.lignes << ligneTexte(Page::selon("Conformes", "Matching"), QColor::fromRgb(ModuleTheme::success),
                               true);
    // A note made only of spaces counts as no note and adds no line to the card.
    if (d.observation && !d.observation->trimmed().isEmpty())
        c.lignes << ligneTexte(Page::selon("Observation : ", "Observation: ") + d.observation->trimmed(),
                               secondaire);
    return c;
}

DetailInventairePage::DetailInventairePage(qint64 inventaireId, InventaireService& inventaires,
                                           QWidget* parent)
    : Page(parent), m_inventaireId(inventaireId), m_inventaires(inventaires) {
    setObjectName(QStringLiteral("detail-inventaire-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_cadre->setBackHandler([this] { terminer(); });
    m_liste = new ModelCardListView(920);
    m_liste->setObjectName(QStringLiteral("inventory-detail-lines"));
    m_modele = new LignesDetailInventaireModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::reessayer, this, &DetailInventairePage::charger);

    m_entete = new QWidget;
    auto* ve = new QVBoxLayout(m_entete);
    ve->setContentsMargins(0, 0, 0, 0);
    ve->setSpacing(12);
    auto* carteAudit = new Card;
    carteAudit->setObjectName(QStringLiteral("inventory-detail-audit"));
    carteAudit->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carteAudit->contenu()->setContentsMargins(16, 14, 16, 14);
    // The audit lines get a widget and layout of their own inside the card, so that afficher can
    // empty and refill them while the card stays in place.
    auto* blocAudit = new QWidget;
    m_blocAudit = new QVBoxLayout(blocAudit);
    m_blocAudit->setContentsMargins(0, 0, 0, 0);
    m_blocAudit->setSpacing(6);
    carteAudit->contenu()->addWidget(blocAudit);
    ve->addWidget(carteAudit);
    m_grille = new ResponsiveGrid({{0, 2}, {560, 4}}, 84, 10);
    m_grille->setObjectName(QStringLiteral("inventory-detail-summary"));
    // The order matters: retranslate gives the labels and afficher the figures by position in
    // m_tuiles, so a tile added or moved here must be added or moved in both lists there. Labels
    // start empty and values at "0".
    const QList<std::pair<const char*, std::pair<G, QRgb>>> tuiles{
        {"inventory-detail-counted", {G::Valider, ModuleTheme::primary}},
        {"inventory-detail-matching", {G::ValiderCercle, ModuleTheme::information}},
        {"inventory-detail-surpluses", {G::Plus, ModuleTheme::success}},
        {"inventory-detail-shortages", {G::Erreur, ModuleTheme::error}}};
    for (const auto& [objet, style] : tuiles) {
        auto* t = new SummaryTile(Glyphes::icone(style.first, QColor::fromRgb(style.second)), {},
                                  QStringLiteral("0"));
        t->setObjectName(QString::fromLatin1(objet));
        t->setCouleur(QColor::fromRgb(style.second));
        m_grille->ajouter(t);
        m_tuiles << t;
    }
    ve->addWidget(m_grille);
    m_titreLignes = new StyledLabel;
    m_titreLignes->setTaille(12, QFont::Bold);
    ve->addWidget(m_titreLignes);
    // Hidden until a read succeeds, so the zeros of the tiles are not taken for real figures.
    m_entete->hide();
    m_liste->ajouterEntete(m_entete);
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // Comes after all the widgets and the model are made, since retranslate uses the frame, the
    // tiles, the lines' title and the model.
    connectRetranslation();
    charger();
}

// Sets the fixed texts, then has the cards and the audit block rebuilt, as their labels are put
// together from the data at display time.
void DetailInventairePage::retranslate() {
    m_cadre->setTitle(selon("Détail de l’inventaire", "Inventory detail"));
    m_titreLignes->setText(selon("Produits comptés", "Counted products"));
    const QStringList libelles{selon("Comptés", "Counted"), selon("Conformes", "Matching"),
                               selon("Excédents", "Surpluses"), selon("Manquants", "Shortages")};
    for (int i = 0; i < m_tuiles.size(); ++i) {
        m_tuiles[i]->setLibelle(libelles[i]);
        m_tuiles[i]->setAccessibleName(libelles[i]);
    }
    m_modele->rafraichir();
    afficher();
}

// Starts a read, at opening and again at each retry. The flag is raised before afficher so that
// the loading state replaces whatever was on screen. The previous inventory stays in m_inventaire
// until a read succeeds, hidden by that state.
void DetailInventairePage::charger() {
    m_chargement = true;
    m_erreur.clear();
    afficher();
    // The reading function captures the service and the id but not the page, so it touches no
    // widget or member; only the two functions after it change the page. The service must live as
    // long as the task runs.
    BackgroundTask::lancer<Lecture>(
        this,
        [&inventaires = m_inventaires, id = m_inventaireId] {
            Lecture l;
            l.inventaire = inventaires.recupererInventaireParId(id);
            if (l.inventaire)
                l.lignes = inventaires.recupererDetails(id);
            return l;
        },
        [this](const Lecture& l) {
            m_chargement = false;
            m_inventaire = l.inventaire;
            m_lignesLues = l.lignes;
            // An unknown id does not arrive as an exception but as an empty result, and is turned
            // into an error message here.
            if (!m_inventaire)
                m_erreur = selon("Inventaire introuvable.", "Inventory not found.");
            m_modele->remplacer(m_lignesLues);
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            // Rethrown only to sort it by type: an InventaireException carries a message meant for
            // the user, and anything else gets a general one.
            try {
                std::rethrow_exception(erreur);
            } catch (const InventaireException& e) {
                m_erreur = e.message();
            } catch (...) {
                m_erreur = selon("Impossible de charger le détail de l’inventaire.",
                                 "Unable to load inventory detail.");
            }
            afficher();
        });
}

// Compares with the labels as the last full display wrote them, in the language of that moment and
// without the " : " shown on screen.
QString DetailInventairePage::valeurAudit(const QString& libelle) const {
    for (const auto& [l, v] : m_audit)
        if (l == libelle)
            return v;
    return {};
}

void DetailInventairePage::afficher() {
    if (m_chargement) {
        m_entete->hide();
        m_liste->afficherChargement();
        return;
    }
    // The second test also protects the dereference of m_inventaire below.
    if (!m_erreur.isEmpty() || !m_inventaire) {
        m_entete->hide();
        m_liste->afficherErreur(m_erreur, selon("Réessayer", "Retry"));
        return;
    }
    // The block is rebuilt at each display, so the old lines must go first or they would pile up.
    // takeAt hands over the layout item, which is deleted here; its widget is a separate object
    // and needs its own deleteLater.
    while (QLayoutItem* element = m_blocAudit->takeAt(0)) {
        if (QWidget* w = element->widget())
            w->deleteLater();
        delete element;
    }
    m_audit.clear();
    const Inventaire& i = *m_inventaire;
    auto* titre = new QHBoxLayout;
    auto* reference = new StyledLabel(i.reference);
    reference->setObjectName(QStringLiteral("inventory-detail-reference"));
    reference->setTaille(15, QFont::Bold);
    // Plain text, here and on the labels below, keeps stored text that contains tags from being
    // rendered as rich text.
    reference->setTextFormat(Qt::PlainText);
    titre->addWidget(reference, 1);
    const auto [texteBadge, couleurBadge] = badge(i.statut);
    auto* puce = new StatusChip(texteBadge, couleurBadge);
    puce->setObjectName(QStringLiteral("inventory-detail-status"));
    puce->setTextFormat(Qt::PlainText);
    titre->addWidget(puce, 0, Qt::AlignTop);
    auto* ligneTitre = new QWidget;
    ligneTitre->setLayout(titre);
    m_blocAudit->addWidget(ligneTitre);
    // Writes the line on screen and its pair in m_audit together, so that valeurAudit finds what
    // is displayed.
    const auto ajouter = [&](const QString& libelle, const QString& valeur) {
        auto* l = new StyledLabel(libelle + QStringLiteral(" : ") + valeur, StyledLabel::Role::Secondaire);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        m_blocAudit->addWidget(l);
        m_audit << qMakePair(libelle, valeur);
    };
    ajouter(selon("Créé le", "Created on"), dateHeure(i.dateCreation));
    // The validation date is read from dateModification, so it is shown only for the validated
    // status. A missing or blank user becomes "Not available".
    if (i.statut == Inventaire::statutValide()) {
        ajouter(selon("Validé le", "Validated on"), dateHeure(i.dateModification));
        const QString par = i.utilisateur ? i.utilisateur->trimmed() : QString();
        ajouter(selon("Validé par", "Validated by"),
                par.isEmpty() ? selon("Non disponible", "Not available") : par);
    }
    ajouter(selon("Référence des mouvements", "Movement reference"), i.reference);
    const QString observation = i.observation ? i.observation->trimmed() : QString();
    auto* obs = new StyledLabel(
        observation.isEmpty() ? selon("Aucune observation générale.", "No general observation.")
                              : observation,
        observation.isEmpty() ? StyledLabel::Role::Secondaire : StyledLabel::Role::Normal);
    obs->setObjectName(QStringLiteral("inventory-detail-observation"));
    obs->setTextFormat(Qt::PlainText);
    obs->setWordWrap(true);
    m_blocAudit->addWidget(obs);

    // Counted lines are told by their physical stock, the other three figures by the difference.
    // Differences of 0, 3 and -2.5 on counted lines plus one uncounted line give 3, 1, 1 and 1.
    qint64 comptes = 0, conformes = 0, excedents = 0, manquants = 0;
    for (const DetailInventaire& d : m_lignesLues) {
        comptes += d.stockPhysique ? 1 : 0;
        if (d.ecart) {
            conformes += *d.ecart == 0 ? 1 : 0;
            excedents += *d.ecart > 0 ? 1 : 0;
            manquants += *d.ecart < 0 ? 1 : 0;
        }
    }
    const QList<qint64> figures{comptes, conformes, excedents, manquants};
    for (int k = 0; k < m_tuiles.size(); ++k)
        m_tuiles[k]->setValeur(QString::number(figures[k]));
    // The header stays visible even without lines, so the audit block can still be read above the
    // empty message.
    m_entete->show();
    if (m_lignesLues.isEmpty())
        m_liste->afficherVide(
            selon("Aucun produit enregistré dans cet inventaire.", "No product recorded in this inventory."));
    else
        m_liste->afficherElements();
}

} // namespace zelvan
