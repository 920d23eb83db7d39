/*
 * Runs the periodic report page: it loads the available years, then the report and its evolution
 * in the background, and turns the result into cards, a chart and two exports. The page's state
 * sits in a few members (period, year, loaded report, loading flag, error text), and three
 * refreshers read it: remplir writes the figures, afficher decides what is visible, majBoutons
 * sets the export buttons. A load or an export changes that state first and calls the refreshers
 * afterwards. Workers receive copies and service pointers rather than the page, and their results
 * come back through callbacks that update it.
 */
#include "reports/ui/rapports_page.h"

#include "core/horloge.h"
#include "core/permissions_application.h"
#include "reports/periode_helper.h"
#include "reports/rapport_excel_service.h"
#include "reports/rapport_pdf_service.h"
#include "reports/rapport_service.h"
#include "reports/ui/colonne_defilante.h"
#include "reports/ui/rapport_widgets.h"
#include "reports/ui/statistique_kpi_card.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/vol_unique.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

using G = Glyphes::Glyphe;

const QColor bleu(0x15, 0x65, 0xC0);
const QColor vert(0x2E, 0x7D, 0x32);
const QColor orange(0xEF, 0x6C, 0x00);
const QColor marine(0x0D, 0x2B, 0x5E);
const QColor violet(0x6A, 0x1B, 0x9A);

// These index m_export, the table in vol() and the captions in majBoutons, and the header's
// accessors read slots 0 and 1 directly, so the values and the order of those tables must change
// together.
constexpr int pdf = 0;
constexpr int excel = 1;
// A revenue within a millionth of zero counts as no revenue in margePourcentage, which keeps a
// rounding residue from producing an enormous percentage.
constexpr double tolerance = 0.000001;

// Named once because it is compared in several places and contains an accent: QLatin1String would
// read the two UTF-8 bytes of "é" as two characters and the comparison would fail. The pure ASCII
// keys can use QLatin1String.
const QString cetteAnnee = QStringLiteral("Cette année");

// One export of each kind at a time in the whole program.
const VolUnique& vol(int genre) {
    // Built on the first call and kept for the life of the program, so the pages share the same
    // two entries. The index is not checked: pass pdf or excel.
    static const VolUnique v[2] = {{QStringLiteral("export_rapport_pdf"),
                                    QStringLiteral("Un export PDF du rapport est déjà en cours."),
                                    QStringLiteral("A report PDF export is already running.")},
                                   {QStringLiteral("export_rapport_excel"),
                                    QStringLiteral("Un export Excel du rapport est déjà en cours."),
                                    QStringLiteral("A report Excel export is already running.")}};
    return v[genre];
}

// A bold, wrapping label without text; retranslate supplies the words. Plain text format keeps a
// caption from being read as markup, and without a valid colour the label keeps the one it
// inherits.
QLabel* titre(int taille, const QColor& couleur = QColor()) {
    auto* l = new QLabel;
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setPointSize(taille);
    f.setBold(true);
    l->setFont(f);
    if (couleur.isValid()) {
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(couleur.name()));
    }
    return l;
}

// Cards two per line, made inside a block that is already in its place: a card moved under
// the styled page afterwards would be restyled whole.
QList<StatistiqueKpiCard*> grille(QWidget* bloc, const QList<std::pair<G, QColor>>& cartes) {
    // The block must not have a layout yet, since this one installs itself on it. Cards are
    // returned in the order given, and remplir addresses them by that index. Four cards land at
    // (0,0), (0,1), (1,0) and (1,1), and the equal stretches keep both columns sharing the width.
    auto* g = new QGridLayout(bloc);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(12);
    QList<StatistiqueKpiCard*> faites;
    for (int i = 0; i < cartes.size(); ++i) {
        auto* carte = new StatistiqueKpiCard(cartes[i].first, cartes[i].second, bloc);
        g->addWidget(carte, i / 2, i % 2);
        faites << carte;
    }
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    return faites;
}

// Amounts on screen go through the PDF service's formatter, so a change there also changes the
// cards and the analysis text.
QString montant(double v) {
    return RapportPdfService::montant(v);
}

} // namespace

// Gives "Cette année 2024" for the year 2024, but plain "Ce mois" for a month, where the year is
// left out. It uses the stored key, so the label handed to the exports stays French whatever the
// language.
QString RapportsPage::RapportCharge::libelle() const {
    return periode == cetteAnnee ? periode + QLatin1Char(' ') + QString::number(annee) : periode;
}

// These are keys, not captions: they are stored in m_periode, passed to PeriodeHelper and compared
// in this class. The first one is the period a new page opens with.
const QStringList& RapportsPage::periodes() {
    static const QStringList p = {QStringLiteral("Aujourd'hui"), QStringLiteral("Cette semaine"),
                                  QStringLiteral("Ce mois"), cetteAnnee};
    return p;
}

// The key for today has a straight apostrophe and its French caption a typographic one, so a
// caption must not be passed back as a key. An unknown key is returned unchanged.
QString RapportsPage::legendePeriode(const QString& cle) {
    if (cle == QLatin1String("Aujourd'hui")) {
        return selon("Aujourd’hui", "Today");
    }
    if (cle == QLatin1String("Cette semaine")) {
        return selon("Cette semaine", "This week");
    }
    if (cle == QLatin1String("Ce mois")) {
        return selon("Ce mois", "This month");
    }
    if (cle == cetteAnnee) {
        return selon("Cette année", "This year");
    }
    return cle;
}

QString RapportsPage::granularite(const QString& cle) {
    if (cle == QLatin1String("Aujourd'hui")) {
        return QStringLiteral("heure");
    }
    return cle == cetteAnnee ? QStringLiteral("mois") : QStringLiteral("jour");
}

// A profit of 2500 on a revenue of 10000 gives 25, and a loss of 500 on 2000 gives -25. Revenue
// that is zero or not finite gives 0, and so does a quotient that is not finite, so the card does
// not show "nan" or "inf".
double RapportsPage::margePourcentage(const Rapport& r) {
    if (!std::isfinite(r.chiffreAffaires) || std::fabs(r.chiffreAffaires) <= tolerance) {
        return 0;
    }
    const double m = r.benefice / r.chiffreAffaires * 100;
    return std::isfinite(m) ? m : 0.0;
}

// m_services keeps references, so the services must outlive the page. The year starts as the
// clock's current one and is settled again once the available years arrive.
RapportsPage::RapportsPage(Services services, OuvrirPeremptions ouvrirPeremptions, QWidget* parent)
    : Page(parent), m_services(services), m_ouvrirPeremptions(std::move(ouvrirPeremptions)),
      m_periode(periodes().first()), m_annee(services.horloge.maintenant().date().year()) {
    setObjectName(QStringLiteral("reports-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The frame under its guards and the column in the frame before anything fills them: each
    // section then joins the styled tree once, instead of the whole tree being restyled each
    // time it moves under a new parent.
    auto* garde =
        new PermissionGuard(PermissionsApplication::financesStatistiques, m_cadre, m_services.securite);
    // Two permissions stand in front of the frame: rapportsVoir in the outer guard and
    // financesStatistiques in the inner one.
    layout->addWidget(new PermissionGuard(PermissionsApplication::rapportsVoir, garde, m_services.securite));
    m_colonne = new ColonneDefilante(1100);
    m_cadre->setBody(m_colonne);

    m_peremptions = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_peremptions->setObjectName(QStringLiteral("reports-expiry-card"));
    m_peremptions->setIcone(G::CalendrierBarre);
    m_colonne->ajouter(m_peremptions);
    connect(m_peremptions, &QAbstractButton::clicked, this, &RapportsPage::ouvrirPeremptions);

    auto* choix = new Card;
    choix->setObjectName(QStringLiteral("reports-period-card"));
    m_colonne->ajouter(choix);
    choix->setCouleurs(Qt::white, QColor(0xE0, 0xE0, 0xE0));
    choix->contenu()->setContentsMargins(16, 12, 16, 12);
    m_champPeriode = new SelectField;
    m_champPeriode->setObjectName(QStringLiteral("reports-period"));
    choix->contenu()->addWidget(m_champPeriode);
    m_champAnnee = new SelectField;
    m_champAnnee->setObjectName(QStringLiteral("reports-year"));
    // Hidden until afficher finds both the yearly period chosen and a list of years to offer.
    m_champAnnee->hide();
    choix->contenu()->addWidget(m_champAnnee);

    m_titreRapport = titre(15, marine);
    m_titreRapport->setObjectName(QStringLiteral("reports-title"));
    m_titreRapport->setAlignment(Qt::AlignHCenter);
    m_colonne->ajouter(m_titreRapport);

    m_progression = new QWidget;
    m_progression->setObjectName(QStringLiteral("reports-progress"));
    m_colonne->ajouter(m_progression);
    auto* colonneProgression = new QVBoxLayout(m_progression);
    colonneProgression->setContentsMargins(0, 0, 0, 0);
    m_barre = new LinearProgressBar;
    m_texteProgression = new QLabel;
    m_texteProgression->setObjectName(QStringLiteral("reports-progress-text"));
    m_texteProgression->setAlignment(Qt::AlignHCenter);
    colonneProgression->addWidget(m_barre);
    colonneProgression->addWidget(m_texteProgression);

    m_echec = new Card;
    m_echec->setObjectName(QStringLiteral("reports-error"));
    m_colonne->ajouter(m_echec);
    // m_echec is declared as a plain QWidget, but the object created just above is a Card, which
    // makes this static cast valid.
    auto* carteEchec = static_cast<Card*>(m_echec);
    carteEchec->setCouleurs(QColor(0xFF, 0xEB, 0xEE), QColor(0xEF, 0x9A, 0x9A));
    carteEchec->contenu()->setContentsMargins(16, 14, 16, 14);
    m_texteErreur = new QLabel;
    m_texteErreur->setObjectName(QStringLiteral("reports-error-text"));
    m_texteErreur->setWordWrap(true);
    m_texteErreur->setTextFormat(Qt::PlainText);
    m_texteErreur->setAlignment(Qt::AlignHCenter);
    m_reessayer = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_reessayer->setObjectName(QStringLiteral("reports-retry"));
    m_reessayer->setIcone(G::Actualiser);
    carteEchec->contenu()->addWidget(m_texteErreur);
    carteEchec->contenu()->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    m_echec->hide();
    // Retrying resumes at the step that failed. An empty m_annees means the years have not been
    // loaded, so the whole chain starts again; otherwise the report alone is reloaded for the
    // current choice.
    connect(m_reessayer, &QAbstractButton::clicked, this, [this] {
        if (m_annees.isEmpty()) {
            chargerAnneesEtRapport();
        } else {
            chargerRapport();
        }
    });

    // The two titled groups of the eight figures.
    m_groupes = new QWidget;
    m_groupes->setObjectName(QStringLiteral("reports-summary"));
    m_groupes->hide();
    m_colonne->ajouter(m_groupes);
    auto* colonneGroupes = new QVBoxLayout(m_groupes);
    colonneGroupes->setContentsMargins(0, 0, 0, 0);
    colonneGroupes->setSpacing(10);
    m_titreActivite = titre(12);
    colonneGroupes->addWidget(m_titreActivite);
    auto* blocActivite = new QWidget(m_groupes);
    colonneGroupes->addWidget(blocActivite);
    // The order is a contract with remplir: m_resume 0 to 3 are counts (products, purchases,
    // sales, low stock) and 4 to 7, appended below, are amounts (stock value, purchases, revenue,
    // profit).
    m_resume << grille(blocActivite,
                       {{G::Boite, bleu}, {G::Chariot, bleu}, {G::Recu, bleu}, {G::Alerte, bleu}});
    m_titreFinances = titre(12);
    colonneGroupes->addWidget(m_titreFinances);
    auto* blocFinances = new QWidget(m_groupes);
    colonneGroupes->addWidget(blocFinances);
    m_resume << grille(
        blocFinances, {{G::Portefeuille, vert}, {G::Chariot, vert}, {G::Billets, vert}, {G::Tendance, vert}});
    for (int i = 0; i < m_resume.size(); ++i) {
        m_resume[i]->setObjectName(QStringLiteral("reports-summary-%1").arg(i + 1));
    }

    // The four totals, shown from the start with zeros.
    auto* blocTotaux = new QWidget;
    blocTotaux->setObjectName(QStringLiteral("reports-totals"));
    m_colonne->ajouter(blocTotaux);
    // Also filled by position in remplir: sales, purchases, profit, products.
    m_statistiques = grille(
        blocTotaux, {{G::Billets, vert}, {G::Chariot, orange}, {G::Tendance, bleu}, {G::Boite, violet}});
    for (int i = 0; i < m_statistiques.size(); ++i) {
        m_statistiques[i]->setObjectName(QStringLiteral("reports-total-%1").arg(i + 1));
    }

    m_exports = new QWidget;
    m_exports->setObjectName(QStringLiteral("reports-exports"));
    m_colonne->ajouter(m_exports);
    auto* ligneExports = new QHBoxLayout(m_exports);
    ligneExports->setContentsMargins(0, 0, 0, 0);
    ligneExports->setSpacing(12);
    m_export[pdf].bouton = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_export[pdf].bouton->setObjectName(QStringLiteral("reports-export-pdf"));
    m_export[pdf].bouton->setIcone(G::Document);
    m_export[excel].bouton = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_export[excel].bouton->setObjectName(QStringLiteral("reports-export-excel"));
    m_export[excel].bouton->setIcone(G::ListeCochee);
    ligneExports->addWidget(m_export[pdf].bouton, 1);
    ligneExports->addWidget(m_export[excel].bouton, 1);
    connect(m_export[pdf].bouton, &QAbstractButton::clicked, this, &RapportsPage::exporterPdf);
    connect(m_export[excel].bouton, &QAbstractButton::clicked, this, &RapportsPage::exporterExcel);

    m_carteEvolution = new Card;
    m_carteEvolution->setObjectName(QStringLiteral("reports-evolution"));
    m_colonne->ajouter(m_carteEvolution);
    m_carteEvolution->setCouleurs(Qt::white, QColor(0xE0, 0xE0, 0xE0));
    m_carteEvolution->contenu()->setContentsMargins(16, 14, 16, 14);
    m_graphique = new EvolutionRapportChart;
    m_carteEvolution->contenu()->addWidget(m_graphique);

    m_sectionAnalyse = new QWidget;
    m_sectionAnalyse->setObjectName(QStringLiteral("reports-analysis"));
    m_colonne->ajouter(m_sectionAnalyse);
    auto* colonneAnalyse = new QVBoxLayout(m_sectionAnalyse);
    colonneAnalyse->setContentsMargins(0, 0, 0, 0);
    colonneAnalyse->setSpacing(10);
    m_titreAnalyse = titre(12);
    colonneAnalyse->addWidget(m_titreAnalyse);
    // Card 0 is for profitability and card 1 for the state of the stock; remplir relies on both
    // being there.
    for (int i = 0; i < 2; ++i) {
        auto* carte = new AnalysisCard;
        carte->setObjectName(QStringLiteral("reports-analysis-%1").arg(i + 1));
        colonneAnalyse->addWidget(carte);
        m_analyse << carte;
    }
    m_sectionAnalyse->hide();
    // An invalid value is no choice and is dropped before it becomes an empty key. The field's
    // value is the period's key, not its caption.
    connect(m_champPeriode, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid()) {
            choisirPeriode(v.toString());
        }
    });
    connect(m_champAnnee, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid()) {
            choisirAnnee(v.toInt());
        }
    });

    // The step of the running load, read while it runs.
    m_minuterie = new QTimer(this);
    m_minuterie->setInterval(100);
    // The worker does not signal its progress, so the page polls it ten times a second. The timer
    // stops itself on the first tick after the load has ended, which spares the success and
    // failure paths from doing it.
    connect(m_minuterie, &QTimer::timeout, this, [this] {
        if (m_chargement) {
            afficher();
        } else {
            m_minuterie->stop();
        }
    });

    // These two calls come last because retranslate, remplir and afficher use the widgets created
    // above without checking them, and the load calls afficher at once.
    connectRetranslation();
    chargerAnneesEtRapport();
}

// Cancels the running report load, whose result no longer has a page to go to.
RapportsPage::~RapportsPage() {
    m_suivi.annuler();
}

void RapportsPage::retranslate() {
    m_cadre->setTitle(selon("Rapports", "Reports"));
    m_peremptions->setText(selon("Rapport Péremptions", "Expiration report"));
    m_peremptions->setSousTitre(selon("Lots, quantités, valeurs, échéances et catégories",
                                      "Batches, quantities, values, due dates and categories"));
    m_peremptions->setAccessibleName(m_peremptions->text());
    m_champPeriode->setLibelle(selon("Choisir une période", "Choose a period"));
    QList<QPair<QString, QVariant>> options;
    for (const QString& cle : periodes()) {
        options << qMakePair(legendePeriode(cle), QVariant(cle));
    }
    // Each option pairs a translated caption with its unchanging key, so after the options are
    // rebuilt in another language the current period can be selected again by key.
    m_champPeriode->setOptions(options);
    m_champPeriode->setValeur(m_periode);
    m_champAnnee->setLibelle(selon("Choisir une année", "Choose a year"));
    m_titreRapport->setText(selon("RAPPORT PREMIUM", "PREMIUM REPORT"));
    m_titreActivite->setText(selon("Activité générale", "General activity"));
    m_titreFinances->setText(selon("Finances", "Financials"));
    m_titreAnalyse->setText(QStringLiteral("ANALYSE"));
    m_reessayer->setText(selon("Réessayer", "Retry"));
    m_reessayer->setAccessibleName(m_reessayer->text());
    m_graphique->retraduire();
    // Figures and analysis sentences contain translated words, so they are rebuilt from the report
    // in memory; a language change needs no new load.
    remplir();
    majBoutons();
    afficher();
}

// First step of the chain: the years are read in the background and the report follows from the
// callback. The loading flag is raised here already, so an export pressed during this step waits
// for the report instead of being refused.
void RapportsPage::chargerAnneesEtRapport() {
    m_chargement = true;
    m_erreur.reset();
    afficher();
    RapportService* service = &m_services.rapports;
    // A period chosen while the years load has started its own load, which stands unless
    // its year was the one the years replace.
    const quint64 generation = m_lectures.generation();
    BackgroundTask::lancer<QList<int>>(
        this, [service] { return service->recupererAnneesDisponibles(); },
        [this, generation](const QList<int>& annees) {
            const int anneeDemandee = m_annee;
            const int courante = m_services.horloge.maintenant().date().year();
            // The list is never left empty after a success: the year field needs an entry, and the
            // retry button takes an empty list to mean that the years are still to be loaded.
            m_annees = annees.isEmpty() ? QList<int>{courante} : annees;
            // The current year wins when it is available, otherwise the first of the list. In 2025
            // with the list 2024, 2023, the page moves to 2024, and a yearly report already
            // started for 2025 has to be started again.
            m_annee = m_annees.contains(courante) ? courante : m_annees.first();
            QList<QPair<QString, QVariant>> options;
            for (const int a : m_annees) {
                options << qMakePair(QString::number(a), QVariant(a));
            }
            m_champAnnee->setOptions(options);
            m_champAnnee->setValeur(m_annee);
            // An unchanged generation means no report load began in the meantime, so this callback
            // starts it. Otherwise the user's own load is kept, and the other branch merely
            // refreshes what is visible, since the year field may now appear.
            if (m_lectures.generation() == generation ||
                (m_periode == cetteAnnee && anneeDemandee != m_annee)) {
                chargerRapport();
            } else {
                afficher();
            }
        },
        [this](std::exception_ptr e) {
            m_chargement = false;
            m_erreur = BackgroundTask::message(e);
            afficher();
            // An export waiting for this load has nothing to wait for any more. Ending it with the
            // load's error frees its button, which exporter would otherwise keep refusing as busy.
            for (int genre : {pdf, excel}) {
                if (m_export[genre].enAttente) {
                    finirExport(genre, e);
                }
            }
            emit chargementApplique();
        });
}

// Second step, also run directly for each new choice. The request is frozen on the calling side
// before the worker starts, so a later change of period or year cannot mix with the figures being
// computed.
void RapportsPage::chargerRapport() {
    m_chargement = true;
    m_erreur.reset();
    // The load this one overtakes stops at its next statement and delivers nothing.
    m_suivi.annuler();
    m_suivi = SuiviChargement();
    const SuiviChargement suivi = m_suivi;
    RapportCharge demande;
    demande.periode = m_periode;
    demande.annee = m_annee;
    // The bounds are worked out once and used for both reads, so the totals and the chart cover
    // the same span even if the clock passes midnight during the load.
    demande.bornes = PeriodeHelper::obtenirPeriode(m_periode, m_annee, m_services.horloge);
    demande.granularite = granularite(m_periode);
    RapportService* service = &m_services.rapports;
    m_lectures.lancer<RapportCharge>(
        this,
        [service, suivi, demande]() mutable {
            // Local copies give the worker a result it can fill and a tracker whose address it can
            // pass on. The progress display relies on this copy sharing its state with m_suivi,
            // which the page reads meanwhile.
            RapportCharge c = demande;
            SuiviChargement etapes = suivi;
            c.rapport = service->genererRapport(c.bornes.debut, c.bornes.fin, &etapes);
            c.evolution = service->recupererEvolutionRapport(c.bornes.debut, c.bornes.fin, c.granularite);
            return c;
        },
        [this](const RapportCharge& c) {
            // The loaded report is replaced as a whole, and the flag falls before the refreshers
            // run because afficher reads it. Listeners are told before any waiting export starts.
            m_charge = c;
            m_chargement = false;
            remplir();
            afficher();
            majBoutons();
            emit chargementApplique();
            // An export asked during the load exports what the load brought.
            for (int genre : {pdf, excel}) {
                if (m_export[genre].enAttente) {
                    // The waiting mark goes first, while enCours stays set from the press, so the
                    // button remains busy without a gap between the wait and the export.
                    m_export[genre].enAttente = false;
                    lancerExport(genre);
                }
            }
        },
        [this](std::exception_ptr e) {
            // m_charge is left alone: the previous report is hidden by afficher but stays in
            // memory with its own period, and an export pressed after the failure uses that one.
            m_chargement = false;
            m_erreur = BackgroundTask::message(e);
            afficher();
            for (int genre : {pdf, excel}) {
                if (m_export[genre].enAttente) {
                    finirExport(genre, e);
                }
            }
            emit chargementApplique();
        });
    afficher();
    m_minuterie->start();
}

// Unknown keys are ignored. Choosing the period already shown reloads it, and m_annee is kept, so
// coming back to the yearly period finds the year last chosen.
void RapportsPage::choisirPeriode(const QString& cle) {
    if (!periodes().contains(cle)) {
        return;
    }
    m_periode = cle;
    m_champPeriode->setValeur(cle);
    chargerRapport();
}

// A year outside the loaded list is refused, which includes any year before the list has arrived.
void RapportsPage::choisirAnnee(int annee) {
    if (!m_annees.contains(annee)) {
        return;
    }
    m_annee = annee;
    m_champAnnee->setValeur(annee);
    chargerRapport();
}

void RapportsPage::ouvrirPeremptions() {
    if (!m_ouvrirPeremptions) {
        return;
    }
    // The navigator is looked up before the page is built, so no page is created without something
    // to push it on. A null page from the callback opens nothing.
    if (auto* nav = Navigator::of(this)) {
        if (QWidget* page = m_ouvrirPeremptions()) {
            nav->push(page);
        }
    }
}

void RapportsPage::exporterPdf() {
    exporter(pdf);
}

void RapportsPage::exporterExcel() {
    exporter(excel);
}

// A press is ignored while an export of the same kind is in progress, or when there is neither a
// report nor a load to wait for. During a load the request is recorded and the load's callback
// starts or fails it; otherwise it starts at once. The PDF and Excel slots are independent.
void RapportsPage::exporter(int genre) {
    Export& e = m_export[genre];
    if (e.enCours || (!m_charge && !m_chargement)) {
        return;
    }
    e.enCours = true;
    majBoutons();
    if (m_chargement) {
        e.enAttente = true;
        return;
    }
    lancerExport(genre);
}

void RapportsPage::lancerExport(int genre) {
    if (!m_charge) {
        finirExport(genre, {});
        return;
    }
    // The report, the moment and the language are copied before the worker starts, so a new load
    // or a language change during the export does not alter the file being prepared.
    const RapportCharge c = *m_charge;
    const QDateTime moment = m_services.horloge.maintenant();
    const bool fr = francais();
    RapportPdfService* document = &m_services.pdf;
    RapportExcelService* classeur = &m_services.excel;
    const bool lance = BackgroundTask::lancerUnique<FichierRapport>(
        vol(genre), this,
        [=]() {
            return genre == excel ? classeur->preparer(moment, c.libelle(), c.rapport, fr)
                                  : document->preparer(moment, c.libelle(), c.rapport, fr);
        },
        [this, genre, document, classeur](const FichierRapport& fichier) {
            // Sharing happens back in the page's callback, between two background steps. An
            // exception here must still reach finirExport, or the button would stay busy.
            try {
                if (genre == excel) {
                    classeur->partager(fichier);
                } else {
                    document->partager(fichier);
                }
            } catch (...) {
                finirExport(genre, std::current_exception());
                return;
            }
            // Handed over, saved or dismissed: the file was built, and is recorded.
            BackgroundTask::lancer(this, std::function<void()>([genre, document, classeur, fichier] {
                                       if (genre == excel) {
                                           classeur->journaliser(fichier);
                                       } else {
                                           document->journaliser(fichier);
                                       }
                                   }),
                                   std::function<void()>([this, genre] { finirExport(genre, {}); }),
                                   [this, genre](std::exception_ptr e) { finirExport(genre, e); });
        },
        [this, genre](std::exception_ptr e) { finirExport(genre, e); });
    // The launch is refused when an export of this kind is already running, for instance from
    // another instance of this page. Just this page's busy mark is released; the running export is
    // untouched and exportTermine is not emitted.
    if (!lance) {
        MessageBar::show(this, vol(genre).message(), MessageBar::Kind::Info);
        m_export[genre].enCours = false;
        majBoutons();
    }
}

// Common end of an export that ran, failed or was waiting on a failed load. The flags are cleared
// before the signal, so a listener may start another export straight away.
void RapportsPage::finirExport(int genre, std::exception_ptr erreur) {
    QString message;
    if (erreur) {
        message = BackgroundTask::message(erreur);
        MessageBar::show(this, message, MessageBar::Kind::Error);
    } else {
        message =
            genre == excel
                ? selon("Le rapport Excel est prêt à être partagé.", "The Excel report is ready to share.")
                : selon("Le rapport PDF est prêt à être partagé.", "The PDF report is ready to share.");
        MessageBar::show(this, message, MessageBar::Kind::Success);
    }
    m_export[genre].enCours = false;
    m_export[genre].enAttente = false;
    majBoutons();
    emit exportTermine(genre == excel, !erreur, message);
}

void RapportsPage::majBoutons() {
    // Only to a user who may export; both stay enabled, a second press does nothing.
    m_exports->setVisible(m_services.securite.peut(PermissionsApplication::rapportsExporter));
    // Row 0 is PDF and row 1 Excel, matching the indices used in the loop below.
    const struct {
        const char* fr;
        const char* en;
        const char* frOccupe;
        const char* enOccupe;
    } textes[2] = {
        {"Exporter en PDF", "Export as PDF", "Préparation du PDF…", "Preparing PDF…"},
        {"Exporter en Excel", "Export to Excel", "Préparation du fichier Excel…", "Preparing Excel file…"}};
    for (int genre : {pdf, excel}) {
        const auto& t = textes[genre];
        ZelvanButton* b = m_export[genre].bouton;
        b->setText(m_export[genre].enCours ? selon(t.frOccupe, t.enOccupe) : selon(t.fr, t.en));
        b->setAccessibleName(b->text());
        b->setOccupe(m_export[genre].enCours);
    }
}

// Derives visibility from the state alone, so it can be called at any moment, including from the
// timer. During a reload the previous figures stay on screen beside the progress; a failure hides
// them in favour of the error card.
void RapportsPage::afficher() {
    m_champAnnee->setVisible(m_periode == cetteAnnee && !m_annees.isEmpty());
    m_progression->setVisible(m_chargement);
    if (m_chargement) {
        // Until the tracker knows its total, the service's own query count stands in, so the text
        // does not read "0 / 0". With step 2 of a total of 5 it ends in "2 / 5".
        const int total = m_suivi.total() > 0 ? m_suivi.total() : RapportService::requetesRapport;
        m_texteProgression->setText(selon("Chargement… ", "Loading… ") +
                                    QStringLiteral("%1 / %2").arg(m_suivi.numero()).arg(total));
    }
    const bool echec = !m_chargement && m_erreur.has_value();
    m_echec->setVisible(echec);
    if (echec) {
        m_texteErreur->setText(*m_erreur);
    }
    // The groups and the analysis need a loaded report, whereas the chart and the totals below
    // also show before the first one and disappear just for a failure.
    m_groupes->setVisible(m_charge.has_value() && !echec);
    m_sectionAnalyse->setVisible(m_charge.has_value() && !echec);
    m_carteEvolution->setVisible(!echec);
    for (auto* carte : m_statistiques) {
        carte->setVisible(!echec);
    }
}

// Writes values and words but does not touch visibility. Without a report it works from a default
// Rapport, so the cards have content from the first display.
void RapportsPage::remplir() {
    const Rapport r = m_charge ? m_charge->rapport : Rapport{};
    const QString entiers[4] = {QString::number(r.nombreProduits), QString::number(r.nombreAchats),
                                QString::number(r.nombreVentes), QString::number(r.nombreStockFaible)};
    const QString libelles[8] = {selon("Produits", "Products"),
                                 selon("Achats", "Purchases"),
                                 selon("Ventes", "Sales"),
                                 selon("Stock faible", "Low stock"),
                                 selon("Valeur du stock", "Stock value"),
                                 selon("Montant des achats", "Purchase amount"),
                                 selon("Chiffre d’affaires", "Revenue"),
                                 selon("Bénéfice", "Profit")};
    const QString montants[4] = {montant(r.valeurStock), montant(r.montantAchats), montant(r.chiffreAffaires),
                                 montant(r.benefice)};
    // The first four cards take counts, the next four amounts: card 5, for instance, takes
    // montants[1], the purchases.
    for (int i = 0; i < 8; ++i) {
        m_resume[i]->afficher(libelles[i], i < 4 ? entiers[i] : montants[i - 4]);
    }
    m_statistiques[0]->afficher(selon("Total des ventes", "Total sales"), montant(r.chiffreAffaires));
    m_statistiques[1]->afficher(selon("Total des achats", "Total purchases"), montant(r.montantAchats));
    m_statistiques[2]->afficher(selon("Bénéfice", "Profit"), montant(r.benefice));
    m_statistiques[3]->afficher(selon("Produits en stock", "Products in stock"),
                                QString::number(r.nombreProduits));
    // Runs after the cards are filled, since it reads back their caption and value to give a
    // screen reader the same words.
    for (auto* carte : m_resume + m_statistiques) {
        carte->setAccessibleName(carte->libelle());
        carte->setAccessibleDescription(carte->valeur());
    }

    if (m_charge) {
        m_graphique->setPoints(m_charge->evolution, m_charge->granularite);
    } else {
        // With no points the chart falls back to its "no sale" text, so the granularity given here
        // has no caption to shape.
        m_graphique->setPoints({}, QStringLiteral("jour"));
    }

    // One decimal, with a point in both languages because QString::number ignores the locale: a
    // margin of 33.333 is shown as "33.3 %". The amount keeps the report's own figure, a loss
    // included.
    m_analyse[0]->afficher(selon("Rentabilité", "Profitability"),
                           QString::number(margePourcentage(r), 'f', 1) + QStringLiteral(" %"),
                           selon("Bénéfice de ", "Profit of ") + montant(r.benefice) +
                               selon(" pour la période sélectionnée.", " for the selected period."),
                           bleu, G::Tendance);
    const QString aSurveiller =
        QString::number(r.nombreStockFaible) + selon(" produit(s) à surveiller", " product(s) to watch");
    // One low product is enough to switch the card to orange with a restocking advice; at zero it
    // turns green. Both cases rewrite the whole card, so nothing of the previous state remains
    // after a reload.
    if (r.nombreStockFaible != 0) {
        m_analyse[1]->afficher(selon("État du stock", "Stock status"), aSurveiller,
                               selon("Pensez à réapprovisionner ces produits rapidement.",
                                     "Consider restocking these products soon."),
                               orange, G::Boite, orange, G::Attention);
    } else {
        m_analyse[1]->afficher(selon("État du stock", "Stock status"), aSurveiller,
                               selon("Aucun produit n’est actuellement en stock faible.",
                                     "No product is currently low on stock."),
                               vert, G::Boite, vert, G::ValiderCercle);
    }
}

} // namespace zelvan
