/*
 * Shows how a run of labels falls on an A4 sheet or a thermal roll before it is shared or printed.
 * The constructor asks PlancheEtiquettesService for one plan, m_apercu, and the summary, the
 * drawing and the buttons all read it. The two drawing widgets share dessinerCase, and the grid
 * works out its cells from the plan and the current page number. disposer and disposerBoutons
 * rearrange the same widgets for the width at hand, and retranslate fills in the texts. Sharing
 * and printing go through lancerSortie, which keeps the output buttons disabled until the output
 * calls fin.
 */
#include "catalogue/ui/planche_etiquettes_apercu_page.h"

#include "catalogue/etiquette_produit_actions_service.h"
#include "catalogue/parametres_scanner.h"
#include "catalogue/planche_etiquettes_service.h"
#include "catalogue/ui/apercu_etiquettes_page.h"
#include "core/zelvan_exception.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {
// Gap between cells in pixels. The grid's heightForWidth and paintEvent both count it, so the
// drawn rows end where the widget does.
constexpr int espaceCases = 3;
const QColor grisBord(0xBD, 0xBD, 0xBD);
const QColor grisUtilise(0xE0, 0xE0, 0xE0);
const QColor grisRouleau(0xEE, 0xEE, 0xEE);

QString entier(double v) {
    return QString::number(std::llround(v));
}

// One cell: a rounded box; an empty or used cell says so, a label cell shows the name, the
// code and (when printed) the price, scaled down to fit.
void dessinerCase(QPainter& p, const QRectF& zone, const CasePlanche& c, bool afficherPrix) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(grisBord, 1));
    p.setBrush(c.genre == CasePlanche::Genre::consommee ? grisUtilise : QColor(Qt::white));
    // The half-pixel inset keeps the whole 1 px stroke inside the zone; on the edge itself, half
    // of it would fall outside.
    p.drawRoundedRect(zone.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QRectF interieur = zone.adjusted(4, 3, -4, -3);
    QFont police = p.font();
    // The font follows the cell height within 5 to 11 points: a cell 30 high gives 6, one 83 high
    // gives 16.6 and is held at 11.
    const qreal taille = std::clamp(zone.height() / 5.0, 5.0, 11.0);
    police.setPointSizeF(taille);
    p.setPen(QColor::fromRgb(ModuleTheme::onSurface));
    if (c.genre != CasePlanche::Genre::etiquette) {
        p.setFont(police);
        p.setPen(QColor::fromRgb(ModuleTheme::hint));
        p.drawText(interieur, Qt::AlignCenter,
                   c.genre == CasePlanche::Genre::vide ? Page::selon("Vide", "Empty")
                                                       : Page::selon("Déjà utilisée", "Already used"));
        p.restore();
        return;
    }
    // A label cell must carry its line, which is dereferenced here; cases() and the roll's
    // paintEvent set the genre and the line together.
    const LigneEtiquetteProduit& l = *c.etiquette;
    QStringList lignes{l.produit.nom, PlancheEtiquettesApercuPage::codeCourt(l.code)};
    if (afficherPrix)
        lignes << entier(l.produit.prixVente) + QStringLiteral(" FCFA");
    // The lines share the height equally, so leaving out the price gives the other two more room.
    // With 24 px inside and three lines, each gets 8 px and a font of 4.8 points; the floor is 4.
    const qreal hauteurLigne = interieur.height() / lignes.size();
    for (int i = 0; i < lignes.size(); ++i) {
        QFont f = police;
        f.setBold(i == 0);
        f.setPointSizeF(std::min(taille, std::max(4.0, hauteurLigne * 0.6)));
        p.setFont(f);
        const QRectF r(interieur.left(), interieur.top() + i * hauteurLigne, interieur.width(), hauteurLigne);
        p.drawText(r, Qt::AlignCenter,
                   QFontMetrics(f).elidedText(lignes.at(i), Qt::ElideRight, int(r.width())));
    }
    p.restore();
}
} // namespace

GrillePlancheEtiquettes::GrillePlancheEtiquettes(const PlancheEtiquettesApercu& plan, bool afficherPrix,
                                                 QWidget* parent)
    : QWidget(parent), m_plan(plan), m_afficherPrix(afficherPrix) {
    setObjectName(QStringLiteral("label-sheet-grid"));
    setAccessibleName(QStringLiteral("planche"));
    QSizePolicy politique(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the size policy says so. Without this flag the
    // height would come from sizeHint, and a width other than 420 would cut the last rows or leave
    // a gap.
    politique.setHeightForWidth(true);
    setSizePolicy(politique);
}

void GrillePlancheEtiquettes::setPage(int page) {
    // The inner max keeps the upper bound at 0 when the plan has no pages; std::clamp needs its
    // bounds in order.
    m_page = std::clamp(page, 0, std::max(0, m_plan.nombrePages - 1));
    update();
}

// Numbers the cells across the whole run: used cells first, then the labels, then empty ones. With
// 24 cells a page, 2 used cells and 30 labels, counting from 0, page 1 starts at position 24, so
// at label 22; its cell 7 holds label 29, the last, and the cells from 8 on stay as a new
// CasePlanche.
QList<CasePlanche> GrillePlancheEtiquettes::cases() const {
    QList<CasePlanche> liste;
    const int capacite = m_plan.capaciteParPage;
    for (int i = 0; i < capacite; ++i) {
        const int position = m_page * capacite + i;
        CasePlanche c;
        if (position < m_plan.videsAvant) {
            c.genre = CasePlanche::Genre::consommee;
        } else if (position - m_plan.videsAvant < m_plan.etiquettes.size()) {
            c.genre = CasePlanche::Genre::etiquette;
            c.etiquette = m_plan.etiquettes.at(position - m_plan.videsAvant);
        }
        liste << c;
    }
    return liste;
}

// Cells keep the label's proportions. At width 420 with 3 columns, 8 rows and a 50 × 30 label, a
// cell is (420 − 6) / 3 = 138 wide and 82.8 high, so the grid needs 8 × 82.8 + 7 × 3 = 683.4,
// rounded up to 684. A label without a width gets cells 30 px high.
int GrillePlancheEtiquettes::heightForWidth(int largeur) const {
    const int colonnes = std::max(1, m_plan.colonnes);
    const int rangees = std::max(1, m_plan.lignes);
    const double largeurCase = (largeur - (colonnes - 1) * espaceCases) / double(colonnes);
    const double hauteurCase = m_plan.largeurMm > 0 ? largeurCase * m_plan.hauteurMm / m_plan.largeurMm : 30;
    return int(std::ceil(rangees * hauteurCase + (rangees - 1) * espaceCases));
}

QSize GrillePlancheEtiquettes::sizeHint() const {
    return {420, heightForWidth(420)};
}

void GrillePlancheEtiquettes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The cell size must be worked out as in heightForWidth, which reserved the height. Cells fill
    // row by row: with 3 columns, index 4 is column 1 of row 1. The minimum of one column keeps
    // the divisions defined.
    const int colonnes = std::max(1, m_plan.colonnes);
    const double largeurCase = (width() - (colonnes - 1) * espaceCases) / double(colonnes);
    const double hauteurCase = m_plan.largeurMm > 0 ? largeurCase * m_plan.hauteurMm / m_plan.largeurMm : 30;
    const QList<CasePlanche> liste = cases();
    for (int i = 0; i < liste.size(); ++i) {
        const int colonne = i % colonnes;
        const int rangee = i / colonnes;
        const QRectF zone(colonne * (largeurCase + espaceCases), rangee * (hauteurCase + espaceCases),
                          largeurCase, hauteurCase);
        dessinerCase(p, zone, liste.at(i), m_afficherPrix);
    }
}

RouleauEtiquettes::RouleauEtiquettes(const PlancheEtiquettesApercu& plan, bool afficherPrix, QWidget* parent)
    : QWidget(parent), m_plan(plan), m_afficherPrix(afficherPrix) {
    setObjectName(QStringLiteral("label-sheet-roll"));
    setAccessibleName(QStringLiteral("rouleau"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The strip stops at maximum labels however long the run is; the caption above it, set in
// retranslate, gives this number and the total.
int RouleauEtiquettes::nombreDessine() const {
    return std::min<int>(maximum, m_plan.etiquettes.size());
}

int RouleauEtiquettes::largeurBande() const {
    return m_plan.largeurSupportMm <= 58 ? 280 : 380;
}

// Uses the geometry of paintEvent: 8 px of margin on each side and 6 px between labels. For a 50 ×
// 30 label on a 58 mm support, the inside is 280 − 16 = 264, the label 264 × 50 / 58 = 227.6 wide
// and 136.6 high, so three labels need 16 + 409.7 + 12, cut to 437. The fixed size policy makes
// this the widget's real size.
QSize RouleauEtiquettes::sizeHint() const {
    const int interieur = largeurBande() - 16;
    const double hauteur =
        m_plan.largeurMm > 0
            ? std::min<double>(interieur, interieur * m_plan.largeurMm / m_plan.largeurSupportMm) *
                  m_plan.hauteurMm / m_plan.largeurMm
            : 40;
    const int n = nombreDessine();
    return {largeurBande(), int(16 + n * hauteur + std::max(0, n - 1) * 6)};
}

void RouleauEtiquettes::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), grisRouleau);
    const int interieur = largeurBande() - 16;
    // The label keeps its share of the roll's width, never wider than the strip.
    const double largeur =
        m_plan.largeurSupportMm > 0
            ? std::min<double>(interieur, interieur * m_plan.largeurMm / m_plan.largeurSupportMm)
            : interieur;
    const double hauteur = m_plan.largeurMm > 0 ? largeur * m_plan.hauteurMm / m_plan.largeurMm : 40;
    for (int i = 0; i < nombreDessine(); ++i) {
        CasePlanche c{CasePlanche::Genre::etiquette, m_plan.etiquettes.at(i)};
        dessinerCase(p, QRectF(8 + (interieur - largeur) / 2, 8 + i * (hauteur + 6), largeur, hauteur), c,
                     m_afficherPrix);
    }
}

// The plan is calculated from the members, since the parameters have been moved from by then; the
// class must therefore declare m_configuration and m_lignes before m_apercu. The summary and the
// drawing are built once here, and disposer only moves them afterwards.
PlancheEtiquettesApercuPage::PlancheEtiquettesApercuPage(ServicesPagesEtiquettes services,
                                                         QList<LigneEtiquetteProduit> lignes,
                                                         ConfigurationEtiquetteProduit configuration,
                                                         QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_lignes(std::move(lignes)),
      m_configuration(std::move(configuration)),
      m_apercu(PlancheEtiquettesService::instance().calculer(m_configuration, m_lignes)),
      m_cadre(new ZelvanModuleScaffold), m_corps(new QWidget), m_disposition(new QHBoxLayout(m_corps)),
      m_modifier(new ZelvanButton(ZelvanButton::Genre::Contour)),
      m_apercuPdf(new ZelvanButton(ZelvanButton::Genre::Contour)),
      m_partager(new ZelvanButton(ZelvanButton::Genre::Contour)),
      m_imprimerPdf(new ZelvanButton(ZelvanButton::Genre::Plein)) {
    setObjectName(QStringLiteral("label-sheet-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);
    m_disposition->setContentsMargins(0, 0, 0, 0);
    m_disposition->setSpacing(0);
    m_resume = construireResume();
    m_dessin = construireDessin();
    m_cadre->setBody(m_corps);

    auto* barre = new QWidget;
    auto* b = new QHBoxLayout(barre);
    b->setContentsMargins(12, 8, 12, 10);
    b->setSpacing(0);
    // The grid stays empty for now: disposerBoutons places the buttons, called from retranslate
    // and from resizeEvent.
    m_rangeesBoutons = new QGridLayout;
    m_rangeesBoutons->setHorizontalSpacing(10);
    m_rangeesBoutons->setVerticalSpacing(8);
    b->addStretch(1);
    b->addLayout(m_rangeesBoutons);
    m_modifier->setObjectName(QStringLiteral("label-sheet-edit"));
    m_modifier->setIcone(Glyphes::Glyphe::Crayon);
    m_apercuPdf->setObjectName(QStringLiteral("label-sheet-pdf-preview"));
    m_apercuPdf->setIcone(Glyphes::Glyphe::Document);
    m_partager->setObjectName(QStringLiteral("label-sheet-share"));
    m_partager->setIcone(Glyphes::Glyphe::FlecheSortie);
    m_imprimerPdf->setObjectName(QStringLiteral("label-sheet-print-pdf"));
    m_imprimerPdf->setIcone(Glyphes::Glyphe::Imprimante);
    for (ZelvanButton* bouton : {m_modifier, m_apercuPdf, m_partager, m_imprimerPdf})
        bouton->setMinimumHeight(FormStyle::hauteurControle - 6);
    // The thermal button exists only for a thermal plan, so code that walks the buttons has to
    // allow for a null m_thermique.
    if (m_apercu.estThermique) {
        m_thermique = new ZelvanButton(ZelvanButton::Genre::Plein);
        m_thermique->setObjectName(QStringLiteral("label-sheet-thermal"));
        m_thermique->setIcone(Glyphes::Glyphe::Recu);
        m_thermique->setMinimumHeight(FormStyle::hauteurControle - 6);
        connect(m_thermique, &QPushButton::clicked, this, &PlancheEtiquettesApercuPage::imprimerThermique);
    }
    b->addStretch(1);
    m_cadre->setBottomBar(barre);
    m_cadre->setBackHandler([this] { terminer(); });

    connect(m_modifier, &QPushButton::clicked, this, [this] { terminer(); });
    connect(m_apercuPdf, &QPushButton::clicked, this, &PlancheEtiquettesApercuPage::ouvrirApercuPdf);
    connect(m_partager, &QPushButton::clicked, this, &PlancheEtiquettesApercuPage::partager);
    connect(m_imprimerPdf, &QPushButton::clicked, this, &PlancheEtiquettesApercuPage::imprimerPdf);
    // The stacked layout comes first and puts both parts in place; resizeEvent switches to side by
    // side when the page is wide enough.
    disposer(false);
    connectRetranslation();
}

QString PlancheEtiquettesApercuPage::libelleSupport(const QString& format) {
    if (format == QLatin1String("THERMIQUE_58"))
        return QStringLiteral("Thermique 58 mm");
    if (format == QLatin1String("THERMIQUE_80"))
        return QStringLiteral("Thermique 80 mm");
    if (format == QLatin1String("A4_1"))
        return QStringLiteral("A4 — 1 colonne");
    if (format == QLatin1String("A4_2"))
        return QStringLiteral("A4 — 2 colonnes");
    // Reached by "A4_3" and by any format not tested above.
    return QStringLiteral("A4 — 3 colonnes");
}

QString PlancheEtiquettesApercuPage::codeCourt(const QString& code) {
    return code.size() > 14 ? code.left(14) + QStringLiteral("…") : code;
}

// Adds a titled card to the column and returns its inner layout for info to fill. The title goes
// into m_libelles and m_textesLibelles, two lists that must grow together, since retranslate pairs
// them by index. An empty English text means the title reads the same in both languages; a title
// that differs must replace the last pair before info adds another.
QVBoxLayout* PlancheEtiquettesApercuPage::carte(QVBoxLayout* colonne, const QString& titre) {
    auto* c = new Card;
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(16, 12, 16, 12);
    c->contenu()->setSpacing(6);
    auto* t = new QLabel(titre);
    FormStyle::appliquerPolice(t, 14, QFont::Bold);
    c->contenu()->addWidget(t);
    m_libelles << t;
    m_textesLibelles << qMakePair(titre, QString());
    colonne->addWidget(c);
    return c->contenu();
}

// The label starts blank and gets its text from retranslate, while the value is set at once. fr
// doubles as the key for valeurResume, so a second row with the same French text would take over
// the entry of the first.
void PlancheEtiquettesApercuPage::info(QVBoxLayout* carte, const QString& fr, const QString& en,
                                       const QString& valeur) {
    auto* ligne = new QHBoxLayout;
    auto* libelle = new QLabel;
    libelle->setTextFormat(Qt::PlainText);
    auto* v = new QLabel(valeur);
    v->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(v, 13, QFont::Bold);
    v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ligne->addWidget(libelle, 1);
    ligne->addWidget(v);
    carte->addLayout(ligne);
    m_valeurs.insert(fr, v);
    m_libelles << libelle;
    m_textesLibelles << qMakePair(fr, en);
}

// Errors and warnings differ by colour, icon and object name; the background is the same colour at
// about a tenth of full opacity (23 or 26 out of 255). The text is also stored for
// erreursAffichees and avertissementsAffiches. It is shown as received, so it does not follow a
// change of language.
void PlancheEtiquettesApercuPage::alerte(QVBoxLayout* colonne, const QString& texte, bool erreur) {
    const QColor couleur = QColor::fromRgb(erreur ? ModuleTheme::error : ModuleTheme::warning);
    auto* cadre = new QFrame;
    cadre->setObjectName(erreur ? QStringLiteral("label-sheet-error")
                                : QStringLiteral("label-sheet-warning"));
    cadre->setStyleSheet(StylesPages::carte(
        cadre->objectName(), QColor(couleur.red(), couleur.green(), couleur.blue(), erreur ? 23 : 26), 10));
    auto* l = new QHBoxLayout(cadre);
    l->setContentsMargins(12, 10, 12, 10);
    auto* icone = new QLabel;
    icone->setPixmap(Glyphes::pixmap(erreur ? Glyphes::Glyphe::ErreurPleine : Glyphes::Glyphe::Avertissement,
                                     couleur, 20));
    icone->setFixedSize(22, 22);
    auto* t = new QLabel(texte);
    t->setTextFormat(Qt::PlainText);
    t->setWordWrap(true);
    t->setStyleSheet(StylesPages::couleurTexte(couleur.darker(130)));
    l->addWidget(icone, 0, Qt::AlignTop);
    l->addWidget(t, 1);
    colonne->addWidget(cadre);
    (erreur ? m_erreurs : m_avertissements) << texte;
}

QWidget* PlancheEtiquettesApercuPage::construireResume() {
    auto* resume = new QWidget;
    resume->setObjectName(QStringLiteral("label-sheet-summary"));
    auto* colonne = new QVBoxLayout(resume);
    colonne->setContentsMargins(14, 14, 14, 14);
    colonne->setSpacing(10);
    const PlancheEtiquettesApercu& a = m_apercu;
    QSet<qint64> produits;
    // Distinct products are counted by id, so two lines for product 7 count once. Lines without an
    // id all fall under 0 and count as one product.
    for (const LigneEtiquetteProduit& l : m_lignes)
        produits.insert(l.produit.id.value_or(0));
    QVBoxLayout* config = carte(colonne, QStringLiteral("Configuration"));
    info(config, QStringLiteral("Support"), QStringLiteral("Media"),
         libelleSupport(m_configuration.format()));
    info(config, QStringLiteral("Taille"), QStringLiteral("Size"),
         entier(a.largeurMm) + QStringLiteral(" × ") + entier(a.hauteurMm) + QStringLiteral(" mm"));
    info(config, QStringLiteral("Étiquettes"), QStringLiteral("Labels"), QString::number(a.nombreEtiquettes));
    info(config, QStringLiteral("Produits distincts"), QStringLiteral("Distinct products"),
         QString::number(produits.size()));
    info(config, QStringLiteral("Position de départ"), QStringLiteral("Starting position"),
         QString::number(m_configuration.positionDepart()));
    if (a.estThermique) {
        QVBoxLayout* r = carte(colonne, selon("Rouleau thermique", "Thermal roll"));
        m_textesLibelles.last() =
            qMakePair(QStringLiteral("Rouleau thermique"), QStringLiteral("Thermal roll"));
        info(r, QStringLiteral("Largeur"), QStringLiteral("Width"),
             entier(a.largeurSupportMm) + QStringLiteral(" mm"));
        info(r, QStringLiteral("Étiquettes (rouleau)"), QStringLiteral("Labels"),
             QString::number(a.nombreEtiquettes));
        // The row was added under a longer key so that it does not displace the "Étiquettes" value
        // of the first card in m_valeurs; only the visible text is put back to the short form.
        m_textesLibelles.last().first = QStringLiteral("Étiquettes");
        info(r, QStringLiteral("Longueur approximative"), QStringLiteral("Approximate length"),
             entier(a.longueurThermiqueMm) + QStringLiteral(" mm"));
    } else {
        QVBoxLayout* p = carte(colonne, selon("Planche A4", "A4 sheet"));
        m_textesLibelles.last() = qMakePair(QStringLiteral("Planche A4"), QStringLiteral("A4 sheet"));
        info(p, QStringLiteral("Colonnes"), QStringLiteral("Columns"), QString::number(a.colonnes));
        info(p, QStringLiteral("Lignes"), QStringLiteral("Rows"), QString::number(a.lignes));
        info(p, QStringLiteral("Capacité/page"), QStringLiteral("Capacity/page"),
             QString::number(a.capaciteParPage));
        info(p, QStringLiteral("Pages"), QStringLiteral("Pages"), QString::number(a.nombrePages));
        info(p, QStringLiteral("Vides avant"), QStringLiteral("Empty before"), QString::number(a.videsAvant));
        info(p, QStringLiteral("Vides après"), QStringLiteral("Empty after"), QString::number(a.videsApres));
    }
    for (const QString& e : a.erreurs)
        alerte(colonne, e, true);
    for (const QString& w : a.avertissements)
        alerte(colonne, w, false);
    colonne->addStretch(1);
    return resume;
}

QWidget* PlancheEtiquettesApercuPage::construireDessin() {
    auto* dessin = new QWidget;
    dessin->setObjectName(QStringLiteral("label-sheet-drawing"));
    auto* colonne = new QVBoxLayout(dessin);
    colonne->setContentsMargins(14, 14, 14, 14);
    colonne->setSpacing(10);
    const bool afficherPrix = m_configuration.afficherPrix();
    // One of three drawings is built, and only its own widgets are created: the roll, a message
    // when the plan is invalid or has no room on a page, or the paged grid. Later code finds out
    // which by testing the pointers. A thermal plan shows its strip even when it is invalid.
    if (m_apercu.estThermique) {
        m_compteRouleau = new QLabel;
        m_compteRouleau->setObjectName(QStringLiteral("label-sheet-roll-count"));
        colonne->addWidget(m_compteRouleau);
        m_rouleau = new RouleauEtiquettes(m_apercu, afficherPrix);
        colonne->addWidget(m_rouleau, 0, Qt::AlignHCenter);
    } else if (!m_apercu.valide || m_apercu.capaciteParPage == 0) {
        m_incompatible = new QLabel;
        m_incompatible->setObjectName(QStringLiteral("label-sheet-incompatible"));
        m_incompatible->setAlignment(Qt::AlignCenter);
        colonne->addWidget(m_incompatible, 1);
    } else {
        // The page keeps the grid's own width, centred: stretched over a wide screen, the
        // cells, shaped like the label, grow so tall that a page shows a third of its rows.
        auto* feuille = new QWidget;
        feuille->setObjectName(QStringLiteral("label-sheet-page-frame"));
        auto* pile = new QVBoxLayout(feuille);
        pile->setContentsMargins(0, 0, 0, 0);
        pile->setSpacing(10);
        auto* pager = new QHBoxLayout;
        m_precedente = new QToolButton;
        m_precedente->setObjectName(QStringLiteral("label-sheet-previous"));
        m_precedente->setIcon(Glyphes::icone(Glyphes::Glyphe::Retour, QColor::fromRgb(ModuleTheme::primary)));
        m_suivante = new QToolButton;
        m_suivante->setObjectName(QStringLiteral("label-sheet-next"));
        m_suivante->setIcon(Glyphes::icone(Glyphes::Glyphe::Chevron, QColor::fromRgb(ModuleTheme::primary)));
        m_pagination = new QLabel;
        m_pagination->setObjectName(QStringLiteral("label-sheet-page-label"));
        m_pagination->setAlignment(Qt::AlignCenter);
        FormStyle::appliquerPolice(m_pagination, 13, QFont::Bold);
        pager->addWidget(m_precedente);
        pager->addWidget(m_pagination, 1);
        pager->addWidget(m_suivante);
        pile->addLayout(pager);
        m_grille = new GrillePlancheEtiquettes(m_apercu, afficherPrix);
        pile->addWidget(m_grille);
        colonne->addWidget(feuille, 0, Qt::AlignHCenter);
        connect(m_precedente, &QToolButton::clicked, this, [this] { changerPage(-1); });
        connect(m_suivante, &QToolButton::clicked, this, [this] { changerPage(1); });
    }
    colonne->addStretch(1);
    return dessin;
}

void PlancheEtiquettesApercuPage::disposer(bool coteACote) {
    // resizeEvent comes here at each size change, so an unchanged arrangement returns at once and
    // keeps the scroll positions. Until m_dispose is set, the call goes through whatever
    // m_coteACote holds.
    if (m_dispose && coteACote == m_coteACote)
        return;
    m_dispose = true;
    m_coteACote = coteACote;
    // The two parts move between the layouts; the old scroll areas go.
    m_resume->setParent(nullptr);
    m_dessin->setParent(nullptr);
    // Both parts had to leave their parents first, or they would be deleted with the scroll areas
    // that hold them. takeAt hands over the layout item, which is deleted at once; the widget it
    // wraps goes later, through the event loop.
    while (QLayoutItem* item = m_disposition->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // setWidget makes the scroll area the owner of the content, and setWidgetResizable lets the
    // content follow the width of the view.
    const auto defilement = [](QWidget* contenu) {
        auto* zone = new QScrollArea;
        zone->setFrameShape(QFrame::NoFrame);
        zone->setWidgetResizable(true);
        zone->setWidget(contenu);
        return zone;
    };
    if (coteACote) {
        auto* gauche = defilement(m_resume);
        gauche->setFixedWidth(360);
        auto* trait = new QFrame;
        trait->setFrameShape(QFrame::VLine);
        trait->setStyleSheet(StylesPages::couleurTexte(QColor::fromRgb(ModuleTheme::divider)));
        m_disposition->addWidget(gauche);
        m_disposition->addWidget(trait);
        m_disposition->addWidget(defilement(m_dessin), 1);
    } else {
        // A scroll area holds a single widget, so the two parts get a common container and scroll
        // as one.
        auto* contenu = new QWidget;
        auto* c = new QVBoxLayout(contenu);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(12);
        c->addWidget(m_resume);
        c->addWidget(m_dessin);
        m_disposition->addWidget(defilement(contenu), 1);
    }
    // Changing a widget's parent hides it, so both parts must be shown again.
    m_resume->show();
    m_dessin->show();
}

void PlancheEtiquettesApercuPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    disposer(event->size().width() >= largeurCoteACote);
    disposerBoutons(event->size().width());
}

void PlancheEtiquettesApercuPage::disposerBoutons(int largeur) {
    QList<ZelvanButton*> boutons{m_modifier, m_apercuPdf, m_partager, m_imprimerPdf};
    if (m_thermique)
        boutons << m_thermique;
    // The bar's margins and the spaces between the buttons.
    int besoin = 24 + (boutons.size() - 1) * m_rangeesBoutons->horizontalSpacing();
    for (ZelvanButton* bouton : boutons)
        besoin += bouton->sizeHint().width();
    // The buttons go on one row if they fit, otherwise on two, the first row taking the extra one.
    // Four buttons give 2 + 2; five give (5 + 1) / 2 = 3 columns, so 3 + 2. The result is at least
    // 2, which keeps the division in the placing loop defined.
    const int colonnes = besoin <= largeur ? int(boutons.size()) : int(boutons.size() + 1) / 2;
    if (colonnes == m_colonnesBoutons)
        return;
    m_colonnesBoutons = colonnes;
    for (ZelvanButton* bouton : boutons)
        m_rangeesBoutons->removeWidget(bouton);
    for (int i = 0; i < boutons.size(); ++i)
        m_rangeesBoutons->addWidget(boutons.at(i), i / colonnes, i % colonnes);
}

// Looks a value up by the French text given to info, whatever language is on screen; the roll's
// label count is under "Étiquettes (rouleau)". An unknown text gives an empty string.
QString PlancheEtiquettesApercuPage::valeurResume(const QString& libelleFrancais) const {
    const QLabel* v = m_valeurs.value(libelleFrancais);
    return v ? v->text() : QString();
}

QStringList PlancheEtiquettesApercuPage::erreursAffichees() const {
    return m_erreurs;
}

QStringList PlancheEtiquettesApercuPage::avertissementsAffiches() const {
    return m_avertissements;
}

void PlancheEtiquettesApercuPage::retranslate() {
    m_cadre->setTitle(selon("Prévisualisation de la planche", "Sheet preview"));
    for (int i = 0; i < m_libelles.size(); ++i) {
        const auto& [fr, en] = m_textesLibelles.at(i);
        m_libelles[i]->setText(en.isEmpty() ? fr : selon(fr, en));
    }
    if (m_incompatible)
        m_incompatible->setText(selon("Configuration A4 incompatible.", "Incompatible A4 configuration."));
    if (m_compteRouleau && m_rouleau) {
        m_compteRouleau->setText(QString::number(m_rouleau->nombreDessine()) +
                                 selon(" affichées sur ", " shown out of ") +
                                 QString::number(m_apercu.nombreEtiquettes));
    }
    m_modifier->setText(selon("Modifier", "Edit"));
    m_apercuPdf->setText(selon("Aperçu PDF réel", "Actual PDF preview"));
    m_partager->setText(selon("Partager PDF", "Share PDF"));
    m_imprimerPdf->setText(selon("Imprimer PDF", "Print PDF"));
    if (m_thermique)
        m_thermique->setText(selon("Imprimer en thermique", "Print on thermal printer"));
    for (ZelvanButton* b : {m_modifier, m_apercuPdf, m_partager, m_imprimerPdf, m_thermique}) {
        if (b)
            b->setAccessibleName(b->text());
    }
    // The two arrows are created together, so one test covers both.
    if (m_precedente) {
        m_precedente->setToolTip(selon("Page précédente", "Previous page"));
        m_precedente->setAccessibleName(m_precedente->toolTip());
        m_suivante->setToolTip(selon("Page suivante", "Next page"));
        m_suivante->setAccessibleName(m_suivante->toolTip());
    }
    majPagination();
    majBoutons();
    // The texts just changed their widths.
    m_colonnesBoutons = 0;
    // The 0 just set equals no real column count, so the buttons are placed again even if the
    // count comes out the same.
    disposerBoutons(width());
}

// Pages count from 0 inside and from 1 on screen: page 0 of 2 reads "Page 1 sur 2", with only the
// next arrow enabled. A roll or an incompatible sheet has no grid, and nothing happens.
void PlancheEtiquettesApercuPage::majPagination() {
    if (!m_grille)
        return;
    const int page = m_grille->page();
    m_pagination->setText(selon("Page ", "Page ") + QString::number(page + 1) + selon(" sur ", " of ") +
                          QString::number(m_apercu.nombrePages));
    m_precedente->setEnabled(page > 0);
    m_suivante->setEnabled(page < m_apercu.nombrePages - 1);
}

void PlancheEtiquettesApercuPage::changerPage(int delta) {
    if (!m_grille)
        return;
    // setPage holds the result within the plan's pages, so a step past either end stays where it
    // is.
    m_grille->setPage(m_grille->page() + delta);
    majPagination();
}

// Gate for every output: the plan must be valid and no other output under way. The slots test it
// themselves, so a direct call obeys the same rule as a disabled button.
bool PlancheEtiquettesApercuPage::peutSortir() const {
    return m_apercu.valide && !m_occupe;
}

// The edit button is not in the list, so an invalid plan can still be left and changed. The share
// button carries the busy state for whichever output is running.
void PlancheEtiquettesApercuPage::majBoutons() {
    for (ZelvanButton* b : {m_apercuPdf, m_partager, m_imprimerPdf, m_thermique}) {
        if (b)
            b->setEnabled(peutSortir());
    }
    m_partager->setOccupe(m_occupe);
}

void PlancheEtiquettesApercuPage::ouvrirApercuPdf() {
    if (!peutSortir())
        return;
    if (Navigator* navigateur = Navigator::of(this))
        navigateur->push(new ApercuEtiquettesPage(m_services, m_lignes, m_configuration));
}

// Marks the page busy, then runs sortie with a fin callback that ends the busy state. sortie must
// call fin on every path, success or failure, or the output buttons stay disabled. fin may come
// after the page has been destroyed; the QPointer is null by then and the call does nothing.
void PlancheEtiquettesApercuPage::lancerSortie(std::function<void(std::function<void()> fin)> sortie) {
    m_occupe = true;
    majBoutons();
    QPointer<PlancheEtiquettesApercuPage> garde(this);
    sortie([garde] {
        if (garde) {
            garde->m_occupe = false;
            garde->majBoutons();
        }
    });
}

void PlancheEtiquettesApercuPage::partager() {
    if (!peutSortir())
        return;
    EtiquetteProduitActionsService& actions = m_services.actions;
    lancerSortie([this, &actions](std::function<void()> fin) {
        // The work lambda takes its own copies of the configuration and the lines, and a reference
        // to the service, so it never reads the page's members. The service must outlive the task.
        BackgroundTask::lancer<DocumentEtiquettesProduits>(
            this, [&actions, c = m_configuration, l = m_lignes] { return actions.preparerPdf(c, l); },
            [this, &actions, fin](const DocumentEtiquettesProduits& document) {
                // A failure in partager is caught here and shown like one in preparerPdf, so that
                // control still reaches fin below.
                try {
                    actions.partager(document);
                } catch (...) {
                    MessageBar::show(this, BackgroundTask::message(std::current_exception()),
                                     MessageBar::Kind::Error);
                }
                fin();
            },
            [this, fin](std::exception_ptr erreur) {
                MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
                fin();
            });
    });
}

// Follows the same path as partager up to the finished document, which then goes to apercu
// instead.
void PlancheEtiquettesApercuPage::imprimerPdf() {
    if (!peutSortir())
        return;
    EtiquetteProduitActionsService& actions = m_services.actions;
    lancerSortie([this, &actions](std::function<void()> fin) {
        BackgroundTask::lancer<DocumentEtiquettesProduits>(
            this, [&actions, c = m_configuration, l = m_lignes] { return actions.preparerPdf(c, l); },
            [this, &actions, fin](const DocumentEtiquettesProduits& document) {
                try {
                    actions.apercu(document);
                } catch (...) {
                    MessageBar::show(this, BackgroundTask::message(std::current_exception()),
                                     MessageBar::Kind::Error);
                }
                fin();
            },
            [this, fin](std::exception_ptr erreur) {
                MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
                fin();
            });
    });
}

// Two steps under one busy state: find the default printer, then print. Four endings call fin: no
// printer, a result, an error while printing, and an error while looking for the printer. A new
// branch has to do the same.
void PlancheEtiquettesApercuPage::imprimerThermique() {
    if (!peutSortir() || !m_apercu.estThermique)
        return;
    EtiquetteProduitActionsService& actions = m_services.actions;
    lancerSortie([this, &actions](std::function<void()> fin) {
        BackgroundTask::lancer<std::optional<ImprimanteConfiguree>>(
            this, [&actions] { return actions.imprimanteParDefaut(); },
            [this, &actions, fin](const std::optional<ImprimanteConfiguree>& imprimante) {
                if (!imprimante) {
                    MessageBar::show(
                        this,
                        selon("Aucune imprimante thermique configurée.", "No thermal printer configured."),
                        MessageBar::Kind::Error);
                    fin();
                    return;
                }
                actions.imprimerThermique(
                    this, m_configuration, *imprimante, m_lignes,
                    [this, fin](const ResultatImpression& r) {
                        // A print that fails can come back as a normal result, so reussi() picks
                        // the kind of message; the callback after this one deals with exceptions.
                        MessageBar::show(this, r.message,
                                         r.reussi() ? MessageBar::Kind::Success : MessageBar::Kind::Error);
                        fin();
                    },
                    [this, fin](std::exception_ptr erreur) {
                        MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
                        fin();
                    });
            },
            [this, fin](std::exception_ptr erreur) {
                MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
                fin();
            });
    });
}

} // namespace zelvan
