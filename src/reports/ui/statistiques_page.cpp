/*
 * Runs the statistics screen: a period choice starts a load, and its result fills the indicator
 * cards, the charts and one long list of rankings and stock alerts. charger is the only way to new
 * data; its callbacks store the result or the error, then remplirContenu writes the figures and
 * afficher decides which parts show. Changing the ranking or expanding the products only rebuilds
 * the list from m_donnees, without a new load. The list is described by m_lignes, whose entries
 * name a kind of row and an index, and the model's functions turn an entry into a card on request.
 */
#include "reports/ui/statistiques_page.h"

#include "core/horloge.h"
#include "core/statistique_format.h"
#include "reports/statistiques_service.h"
#include "reports/ui/choix_plage_dates.h"
#include "reports/ui/colonne_defilante.h"
#include "reports/ui/libelles_statistiques.h"
#include "reports/ui/modele_lignes_calculees.h"
#include "reports/ui/statistique_charts.h"
#include "reports/ui/statistique_kpi_card.h"
#include "reports/ui/statistique_section_card.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/module_theme.h"

#include <QGridLayout>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

SegmentCarte segmentStat(const QString& texte, QRgb couleur = ModuleTheme::onSurfaceVariant,
                         bool gras = false) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = QColor::fromRgb(couleur);
    s.gras = gras;
    return s;
}

LigneCarte ligneStat(QList<SegmentCarte> segments) {
    LigneCarte l;
    l.segments = std::move(segments);
    return l;
}

BadgeCarte montantBadge(double montant) {
    return BadgeCarte{formatMontant(montant), QColor::fromRgb(ModuleTheme::primary)};
}

// The partner's last date as day/month/year; today when the text is not a date, "—" without one.
QString derniereDate(const std::optional<QString>& derniere, const QDate& aujourdHui) {
    if (!derniere || derniere->trimmed().isEmpty()) {
        return QStringLiteral("—");
    }
    // Tries the text with milliseconds, then without, then its first ten characters alone, so
    // "2024-03-05 xyz" still gives 5 March 2024. The day is read as the text writes it, with no
    // conversion to local time.
    QDateTime d = QDateTime::fromString(*derniere, Qt::ISODateWithMs);
    if (!d.isValid()) {
        d = QDateTime::fromString(*derniere, Qt::ISODate);
    }
    QDate jour = d.isValid() ? d.date() : QDate::fromString(derniere->left(10), Qt::ISODate);
    return LibellesStatistiques::jour(jour.isValid() ? jour : aujourdHui);
}

// Draws a tinted disc with the rank in its centre. The pixmap has 64 by 64 real pixels but a ratio
// of 2, so the painter works in 32 by 32 units and the result stays sharp on dense screens.
QPixmap pastilleRang(int rang) {
    const int cote = 32;
    QPixmap p(cote * 2, cote * 2);
    // Set before the painter opens, because the painter takes its scale from the pixmap at that
    // point.
    p.setDevicePixelRatio(2.0);
    // A new pixmap holds undefined pixels, and the corners around the disc are never painted.
    p.fill(Qt::transparent);
    QPainter painter(&p);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fond = QColor::fromRgb(ModuleTheme::primary);
    fond.setAlphaF(0.12);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fond);
    painter.drawEllipse(QRectF(0, 0, cote, cote));
    QFont f = painter.font();
    f.setBold(true);
    f.setPointSizeF(10);
    painter.setFont(f);
    painter.setPen(QColor::fromRgb(ModuleTheme::primary));
    painter.drawText(QRectF(0, 0, cote, cote), Qt::AlignCenter, QString::number(rang));
    return p;
}
} // namespace

StatistiquesPage::StatistiquesPage(StatistiquesService& service, SecurityContextService& securite,
                                   Horloge& horloge, QWidget* parent)
    : Page(parent), m_service(service), m_securite(securite), m_horloge(horloge) {
    setObjectName(QStringLiteral("statistiques-page"));
    const QDateTime maintenant = m_horloge.maintenant();
    m_fin = maintenant.date();
    // Going back 29 days makes a range of 30 with both ends counted, such as 1 to 30 June. It is
    // only the starting proposal for a custom range: charger does not pass these dates for the
    // other periods.
    m_debut = maintenant.addDays(-29).date();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The frame under its guard and the column in the frame before anything fills them: each
    // part then joins the styled tree once, instead of the whole tree being restyled when it
    // moves under a new parent.
    layout->addWidget(new PermissionGuard(QStringLiteral("finances.statistiques"), m_cadre, m_securite));
    m_colonne = new ColonneDefilante(1200);
    m_cadre->setBody(m_colonne);
    m_liste = new ModelCardListView(1200);
    m_liste->setObjectName(QStringLiteral("statistics-list"));
    m_modele = new ModeleLignesCalculees(this);
    m_liste->setModele(m_modele);

    // The period card.
    auto* carte = new Card;
    carte->setObjectName(QStringLiteral("statistics-period-card"));
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(16, 12, 16, 12);
    m_champPeriode = new SelectField;
    m_champPeriode->setObjectName(QStringLiteral("statistics-period"));
    carte->contenu()->addWidget(m_champPeriode);
    m_dates = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_dates->setObjectName(QStringLiteral("statistics-custom-range"));
    m_dates->setIcone(G::Calendrier);
    m_dates->hide();
    carte->contenu()->addWidget(m_dates, 0, Qt::AlignLeft);
    m_colonne->ajouter(carte);

    // Serves reloads only: while there is no result yet, afficher hides the bar and lets the list
    // show the loading state.
    m_barre = new LinearProgressBar;
    m_barre->setObjectName(QStringLiteral("statistics-progress"));
    m_barre->hide();
    m_colonne->ajouter(m_barre);

    // Everything that shows once a result exists, down to the ranking's criterion; the lists
    // follow as the model's rows.
    m_contenu = new QWidget;
    m_contenu->setObjectName(QStringLiteral("statistics-content"));
    auto* colonne = new QVBoxLayout(m_contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(14);
    auto* grille = new QWidget;
    grille->setObjectName(QStringLiteral("statistics-kpis"));
    m_grille = new QGridLayout(grille);
    m_grille->setContentsMargins(0, 0, 0, 0);
    m_grille->setSpacing(12);
    // The order is tied to remplirContenu, which fills the cards by position from 0 to 9. An icon
    // moved, added or removed here needs the same change there. The cards enter the grid when
    // disposerIndicateurs first runs.
    const QList<G> icones = {G::Billets,      G::Tendance, G::Chariot, G::Recu,      G::Boite,
                             G::Portefeuille, G::Couches,  G::Etoile,  G::Graphique, G::Alerte};
    for (int i = 0; i < icones.size(); ++i) {
        auto* kpi = new StatistiqueKpiCard(icones[i]);
        kpi->setObjectName(QStringLiteral("statistics-kpi-%1").arg(i + 1));
        m_kpis << kpi;
    }
    colonne->addWidget(grille);
    m_courbeCa = new StatistiqueLineChart(false);
    m_courbeCa->setObjectName(QStringLiteral("statistics-revenue-chart"));
    m_sectionCa = new StatistiqueSectionCard(m_courbeCa);
    m_sectionCa->setObjectName(QStringLiteral("statistics-section-revenue"));
    colonne->addWidget(m_sectionCa);
    m_courbeVentes = new StatistiqueLineChart(true);
    m_courbeVentes->setObjectName(QStringLiteral("statistics-sales-chart"));
    m_sectionVentes = new StatistiqueSectionCard(m_courbeVentes);
    m_sectionVentes->setObjectName(QStringLiteral("statistics-section-sales"));
    colonne->addWidget(m_sectionVentes);
    for (int i = 0; i < 3; ++i) {
        auto* donut = new StatistiquePieChart;
        donut->setObjectName(QStringLiteral("statistics-pie-%1").arg(i + 1));
        auto* section = new StatistiqueSectionCard(donut);
        section->setObjectName(QStringLiteral("statistics-section-pie-%1").arg(i + 1));
        colonne->addWidget(section);
        m_donuts << donut;
        m_sectionsDonuts << section;
    }
    m_champClassement = new SelectField;
    m_champClassement->setObjectName(QStringLiteral("statistics-ranking"));
    m_champClassement->setMaximumWidth(260);
    colonne->addWidget(m_champClassement, 0, Qt::AlignRight);
    // Stays hidden until afficher finds a result, so empty cards and charts do not show during the
    // first load.
    m_contenu->hide();
    m_colonne->ajouter(m_contenu);
    m_colonne->ajouterListe(m_liste);

    m_actualiser =
        m_cadre->addAction(QStringLiteral("statistics-refresh"), Glyphes::icone(G::Actualiser, Qt::white),
                           QStringLiteral("Actualiser"), [this] { charger(); });

    connect(m_champPeriode, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        // An invalid QVariant reads as 0 through toInt, so it is dropped before the cast could
        // take it for a real choice.
        if (v.isValid()) {
            choisirPeriode(static_cast<PeriodeStatistiques>(v.toInt()));
        }
    });
    connect(m_dates, &QAbstractButton::clicked, this, [this] { choisirDates(); });
    connect(m_champClassement, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid()) {
            setClassement(static_cast<Classement>(v.toInt()));
        }
    });
    connect(m_liste, &ModelCardListView::reessayer, this, &StatistiquesPage::charger);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int ligne, const QString& id) {
        // The bound check covers a signal for a row that the list no longer has after being
        // rebuilt shorter.
        if (id == QLatin1String("voir-plus") && ligne < m_lignes.size()) {
            basculerTousProduits();
        }
    });
    connect(m_liste, &ModelCardListView::carteActivee, this, [this](int ligne) {
        // Other cards can send this signal too, so the kind of row is checked; only the "show
        // more" row reacts, doing the same as its button.
        if (ligne < m_lignes.size() && m_lignes[ligne].genre == Ligne::Genre::voirPlus) {
            basculerTousProduits();
        }
    });

    connectRetranslation();
    // Comes last because charger calls afficher at once, and that touches the widgets created
    // above.
    charger();
}

StatistiquesPage::~StatistiquesPage() {
    // A load still under way stops at its next statement.
    m_suivi.annuler();
}

// The lower bounds are included: 800 gives three columns, 799 and 430 give two, 429 gives one.
// disposerIndicateurs sets the stretch of exactly three columns, so a fourth would need a change
// there.
int StatistiquesPage::colonnesIndicateurs(int largeur) {
    return largeur >= 800 ? 3 : largeur >= 430 ? 2 : 1;
}

QString StatistiquesPage::libelleClassement(Classement classement) {
    switch (classement) {
    case Classement::quantite:
        return selon("Quantité", "Quantity");
    case Classement::chiffreAffaires:
        return selon("CA", "Revenue");
    case Classement::benefice:
        break;
    }
    return selon("Bénéfice", "Profit");
}

// Returns a sorted copy, highest first, and leaves the received list in its order. The sort is
// stable, so products that tie keep the order the service gave them: quantities 3, 5a, 5b come out
// as 5a, 5b, 3. Because remplirListe starts from the stored list each time, a tie never depends on
// the criterion chosen before.
QList<StatistiqueProduit> StatistiquesPage::classer(const QList<StatistiqueProduit>& produits,
                                                    Classement classement) {
    QList<StatistiqueProduit> r = produits;
    std::stable_sort(r.begin(), r.end(),
                     [classement](const StatistiqueProduit& a, const StatistiqueProduit& b) {
                         switch (classement) {
                         case Classement::quantite:
                             // The comparison has to stay strict: with >=, two equal products
                             // would each come before the other, which std::stable_sort does not
                             // allow.
                             return a.quantite > b.quantite;
                         case Classement::chiffreAffaires:
                             return a.chiffreAffaires > b.chiffreAffaires;
                         case Classement::benefice:
                             break;
                         }
                         return a.benefice > b.benefice;
                     });
    return r;
}

// Writes the texts again in the current language without loading anything. The two selectors get
// new option lists, so their current value is set again after each one.
void StatistiquesPage::retranslate() {
    m_cadre->setTitle(selon("Statistiques", "Statistics"));
    if (m_actualiser) {
        m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
        m_actualiser->setAccessibleName(m_actualiser->toolTip());
    }
    m_champPeriode->setLibelle(selon("Période", "Period"));
    QList<QPair<QString, QVariant>> periodes;
    for (const PeriodeStatistiques p : LibellesStatistiques::periodes()) {
        // The enumerator's number is the option's value, and the handlers connected in the
        // constructor cast it back.
        periodes << qMakePair(LibellesStatistiques::periode(p), QVariant(static_cast<int>(p)));
    }
    m_champPeriode->setOptions(periodes);
    m_champPeriode->setValeur(static_cast<int>(m_periode));
    m_champClassement->setLibelle(selon("Classement", "Ranking"));
    QList<QPair<QString, QVariant>> criteres;
    for (const Classement c : {Classement::quantite, Classement::chiffreAffaires, Classement::benefice}) {
        criteres << qMakePair(libelleClassement(c), QVariant(static_cast<int>(c)));
    }
    m_champClassement->setOptions(criteres);
    m_champClassement->setValeur(static_cast<int>(m_classement));
    m_sectionVentes->setTitres(
        selon("Ventes et bénéfice", "Sales and profit"),
        selon("Comparaison sur la même granularité", "Comparison using the same granularity"));
    m_sectionsDonuts[0]->setTitres(selon("Répartition des ventes par catégorie", "Sales by category"));
    m_sectionsDonuts[1]->setTitres(selon("Répartition des bénéfices par catégorie", "Profit by category"));
    m_sectionsDonuts[2]->setTitres(selon("Valeur du stock par catégorie", "Inventory value by category"));
    m_courbeCa->retraduire();
    m_courbeVentes->retraduire();
    for (auto* donut : m_donuts) {
        donut->retraduire();
    }
    // The cards and list rows hold texts already put into one language, so they are filled again
    // from the stored result.
    if (m_donnees) {
        remplirContenu();
    }
    afficher();
}

// Starts a load for the current period and makes it the only one whose outcome counts. m_requete
// numbers the loads: if load 4 starts while 3 is under way, the callbacks of 3 see 3 against 4 and
// return without touching the page. Earlier figures stay in m_donnees until a new result replaces
// them.
void StatistiquesPage::charger() {
    const int requete = ++m_requete;
    // The load this one overtakes stops at its next statement and delivers nothing.
    m_suivi.annuler();
    // A fresh object is needed because copies share their cancellation: reusing the cancelled one
    // would stop the new load as well.
    m_suivi = SuiviChargement();
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // The work receives copies of the tracker, the period and the dates, so a choice made on the
    // page meanwhile cannot alter a load that has already started.
    const SuiviChargement suivi = m_suivi;
    const PeriodeStatistiques periode = m_periode;
    const QDateTime debut(m_debut, QTime(0, 0));
    const QDateTime fin(m_fin, QTime(0, 0));
    BackgroundTask::lancerAnnulable<StatistiquesData>(
        this, suivi.annulation(), [] { return true; },
        [&service = m_service, suivi, periode, debut, fin]() mutable {
            // Only a custom period passes the page's two dates; for the others the service derives
            // the range from the period alone.
            const PlageStatistiques plage = periode == PeriodeStatistiques::personnalisee
                                                ? service.plage(periode, debut, fin)
                                                : service.plage(periode);
            // A copy shares the page's counters and cancellation.
            SuiviChargement etapes = suivi;
            return service.charger(plage, periode, &etapes);
        },
        [this, requete](const StatistiquesData& donnees) {
            if (requete != m_requete) {
                return;
            }
            m_donnees = donnees;
            m_chargement = false;
            // An expanded list stays expanded across a reload only if there is still something to
            // fold away. With five products or fewer it goes back to folded, so a later, longer
            // result does not open expanded.
            m_tousProduits = m_tousProduits && donnees.meilleursProduits.size() > 5;
            remplirContenu();
            afficher();
            emit chargementApplique();
        },
        [this, requete](std::exception_ptr e) {
            if (requete != m_requete) {
                return;
            }
            // m_donnees is left as it is, and its presence decides in afficher whether this
            // message is shown.
            m_erreur = selon("Impossible de charger les statistiques : ", "Unable to load statistics: ") +
                       BackgroundTask::message(e);
            m_chargement = false;
            afficher();
            emit chargementApplique();
        });
}

void StatistiquesPage::choisirPeriode(PeriodeStatistiques periode) {
    if (periode == PeriodeStatistiques::personnalisee) {
        // The selector keeps showing the period in force until both days are chosen.
        m_champPeriode->setValeur(static_cast<int>(m_periode));
        choisirDates();
        return;
    }
    // No test for an unchanged period: choosing the current one again reloads it.
    m_periode = periode;
    m_champPeriode->setValeur(static_cast<int>(m_periode));
    charger();
}

void StatistiquesPage::choisirDates() {
    ChoixPlageDates::demander(this, m_debut, m_fin, m_horloge.maintenant().date(),
                              [this](const QDate& debut, const QDate& fin) { appliquerDates(debut, fin); });
}

// Takes over a custom range and loads it. Invalid days or an end before the start change nothing,
// while a single day, with start and end equal, is accepted. Only here does the period become the
// custom one, so leaving the dialog without dates keeps the period in force.
void StatistiquesPage::appliquerDates(const QDate& debut, const QDate& fin) {
    if (!debut.isValid() || !fin.isValid() || fin < debut) {
        return;
    }
    m_debut = debut;
    m_fin = fin;
    m_periode = PeriodeStatistiques::personnalisee;
    m_champPeriode->setValeur(static_cast<int>(m_periode));
    charger();
}

// Only the order of products already loaded changes, so the list is rebuilt without calling the
// service. Before the first result remplirListe just leaves the list empty, and the criterion
// applies once data comes in.
void StatistiquesPage::setClassement(Classement classement) {
    m_classement = classement;
    m_champClassement->setValeur(static_cast<int>(classement));
    remplirListe();
}

void StatistiquesPage::basculerTousProduits() {
    m_tousProduits = !m_tousProduits;
    remplirListe();
}

// Brings the visibility of every part in line with m_periode, m_chargement, m_donnees and
// m_erreur; it has to be called after any of them changes. Without a result, loading takes
// precedence over an error, and the list carries either state. With one, the figures stay visible
// and a reload shows only as the bar.
void StatistiquesPage::afficher() {
    const bool personnalisee = m_periode == PeriodeStatistiques::personnalisee;
    m_dates->setVisible(personnalisee);
    if (personnalisee) {
        m_dates->setText(LibellesStatistiques::plage(m_debut, m_fin));
        m_dates->setAccessibleName(m_dates->text());
    }
    if (m_actualiser) {
        m_actualiser->setEnabled(!m_chargement);
    }
    if (!m_donnees) {
        m_contenu->hide();
        m_barre->hide();
        if (m_chargement) {
            m_liste->afficherChargement();
        } else if (m_erreur) {
            m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
        }
        return;
    }
    // A reload that fails keeps the figures on screen and shows no error.
    m_barre->setVisible(m_chargement);
    m_contenu->show();
    m_liste->afficherElements();
    // Set here and not in retranslate alone, because the subtitle names the period and changes
    // with it, not just with the language.
    m_sectionCa->setTitres(selon("Évolution du chiffre d’affaires", "Revenue trend"),
                           LibellesStatistiques::periode(m_periode));
}

// Requires a result, since m_donnees is dereferenced without a test; both callers make sure of it.
// Cards 0 to 4 are given a variation, while the last five get none and so show no chip.
void StatistiquesPage::remplirContenu() {
    const StatistiquesData& d = *m_donnees;
    const auto var = [&d](const char* cle) { return d.variation(QString::fromLatin1(cle)); };
    const QString sousTitreStock =
        francais()
            ? QStringLiteral("%1 rupture(s), %2 faible(s)").arg(d.nombreRuptures).arg(d.nombreStockFaible)
            : QStringLiteral("%1 out of stock, %2 low").arg(d.nombreRuptures).arg(d.nombreStockFaible);
    m_kpis[0]->afficher(selon("Chiffre d’affaires", "Revenue"), formatMontant(d.chiffreAffaires), var("ca"));
    m_kpis[1]->afficher(selon("Bénéfice brut", "Gross profit"), formatMontant(d.beneficeBrut),
                        var("benefice"));
    m_kpis[2]->afficher(selon("Dépenses d’achat", "Purchase expenses"), formatMontant(d.depensesAchats),
                        var("depenses"));
    m_kpis[3]->afficher(selon("Nombre de ventes", "Number of sales"), QString::number(d.nombreVentes),
                        var("ventes"));
    m_kpis[4]->afficher(selon("Quantité vendue", "Quantity sold"), QString::number(d.quantiteVendue),
                        var("quantite"));
    m_kpis[5]->afficher(selon("Panier moyen", "Average basket"), formatMontant(d.panierMoyen));
    m_kpis[6]->afficher(selon("Valeur stock à l’achat", "Inventory purchase value"),
                        formatMontant(d.valeurStockAchat));
    m_kpis[7]->afficher(selon("Valeur potentielle stock", "Potential inventory value"),
                        formatMontant(d.valeurStockVente));
    m_kpis[8]->afficher(selon("Marge moyenne", "Average margin"), formatPourcentage(d.margeMoyenne));
    // The total adds the two counts that the subtitle gives apart: 3 out of stock and 4 low show
    // as 7.
    m_kpis[9]->afficher(selon("Stock à surveiller", "Inventory to monitor"),
                        QString::number(d.nombreRuptures + d.nombreStockFaible), std::nullopt,
                        sousTitreStock);
    m_courbeCa->setPoints(d.evolution);
    m_courbeVentes->setPoints(d.evolution);
    m_donuts[0]->setCategories(d.ventesParCategorie);
    m_donuts[1]->setCategories(d.beneficesParCategorie);
    m_donuts[2]->setCategories(d.stockParCategorie);
    disposerIndicateurs();
    remplirListe();
}

// Rebuilds the row plan, then hands the model its length and the functions that produce each row.
// In a title or empty row the index is the section number, 0 to 4; in a product or partner row it
// is a position in the matching list. With seven best sellers, folded, the first section takes
// seven rows: title, five products and "show more".
void StatistiquesPage::remplirListe() {
    m_lignes.clear();
    if (!m_donnees) {
        // The old rows have to go from the model as well, because their functions would read
        // entries that no longer exist.
        m_modele->remplacer(0, {});
        return;
    }
    const StatistiquesData& d = *m_donnees;
    using Gn = Ligne::Genre;
    m_classes = classer(d.meilleursProduits, m_classement);
    m_lignes << Ligne{Gn::titre, 0};
    if (m_classes.isEmpty()) {
        m_lignes << Ligne{Gn::vide, 0};
    }
    const int montres =
        m_tousProduits ? static_cast<int>(m_classes.size()) : std::min(5, static_cast<int>(m_classes.size()));
    for (int i = 0; i < montres; ++i) {
        m_lignes << Ligne{Gn::produit, i};
    }
    // The row stays when the list is expanded, since it is also the way to fold it again.
    if (m_classes.size() > 5) {
        m_lignes << Ligne{Gn::voirPlus, 0};
    }
    m_lignes << Ligne{Gn::titre, 1};
    if (d.produitsPeuVendus.isEmpty()) {
        m_lignes << Ligne{Gn::vide, 1};
    }
    for (int i = 0; i < std::min<qsizetype>(10, d.produitsPeuVendus.size()); ++i) {
        m_lignes << Ligne{Gn::peuVendu, i};
    }
    // This section has no "empty" row: its two headings are always present and show their counts,
    // zero included.
    m_lignes << Ligne{Gn::titre, 2} << Ligne{Gn::enteteRupture, 0};
    // Makes room once for the stock lists, which are not cut to a fixed length. At most 13 more
    // rows follow them: a heading, two titles and five partners in each of two sections, so 20 is
    // enough.
    m_lignes.reserve(m_lignes.size() + d.produitsEnRupture.size() + d.produitsStockFaible.size() + 20);
    for (int i = 0; i < d.produitsEnRupture.size(); ++i) {
        m_lignes << Ligne{Gn::rupture, i};
    }
    m_lignes << Ligne{Gn::enteteFaible, 0};
    for (int i = 0; i < d.produitsStockFaible.size(); ++i) {
        m_lignes << Ligne{Gn::faible, i};
    }
    m_lignes << Ligne{Gn::titre, 3};
    if (d.meilleursClients.isEmpty()) {
        m_lignes << Ligne{Gn::vide, 3};
    }
    for (int i = 0; i < std::min<qsizetype>(5, d.meilleursClients.size()); ++i) {
        m_lignes << Ligne{Gn::client, i};
    }
    m_lignes << Ligne{Gn::titre, 4};
    if (d.principauxFournisseurs.isEmpty()) {
        m_lignes << Ligne{Gn::vide, 4};
    }
    for (int i = 0; i < std::min<qsizetype>(5, d.principauxFournisseurs.size()); ++i) {
        m_lignes << Ligne{Gn::fournisseur, i};
    }

    // Language, date and folded state are captured as values, so the rows keep them until the next
    // rebuild. Whatever changes one of these has to come back through this method, as retranslate
    // and basculerTousProduits do.
    const bool fr = francais();
    const QDate aujourdHui = m_horloge.maintenant().date();
    const bool tous = m_tousProduits;
    const auto contenu = [this, fr, aujourdHui, tous](int i) -> ContenuCarte {
        // Read from the member at each call. A new result and the rebuilt row plan are set in the
        // same callback, so that the indexes in m_lignes always belong to the data they are used
        // on.
        const StatistiquesData& d = *m_donnees;
        const Ligne l = m_lignes.at(i);
        ContenuCarte c;
        switch (l.genre) {
        case Gn::titre: {
            // The position in both tables is the section number given to the title rows above, so
            // the sections have to be renumbered in all three places together.
            static const char* titresFr[] = {"Produits les plus vendus", "Produits peu vendus",
                                             "Stock faible et ruptures", "Meilleurs clients",
                                             "Principaux fournisseurs"};
            static const char* titresEn[] = {"Best-selling products", "Low-selling products",
                                             "Low and out-of-stock inventory", "Best customers",
                                             "Main suppliers"};
            c.titre = QString::fromUtf8(fr ? titresFr[l.index] : titresEn[l.index]);
            c.couleurTitre = QColor::fromRgb(ModuleTheme::primary);
            c.bordure = QColor(Qt::transparent);
            // Sections 2 to 4 have no explanation and keep this single space as their line.
            QString sous = QStringLiteral(" ");
            if (l.index == 1) {
                sous = selon("Le classement décrit uniquement la période sélectionnée.",
                             "The ranking covers the selected period only.");
            } else if (l.index == 0) {
                sous = selon("Classement : ", "Ranking: ") + libelleClassement(m_classement);
            }
            c.lignes << ligneStat({segmentStat(sous)});
            return c;
        }
        case Gn::vide: {
            // Only sections 0, 1, 3 and 4 produce such a row, so the last text is the one for
            // customers and suppliers.
            const QString texte =
                l.index <= 0 ? selon("Aucune vente sur la période.", "No sales for this period.")
                : l.index == 1
                    ? selon("Aucun produit concerné.", "No affected product.")
                    : selon("Aucune donnée fiable pour cette période.", "No reliable data for this period.");
            c.titre = texte;
            c.couleurTitre = QColor::fromRgb(ModuleTheme::hint);
            c.lignes << ligneStat({segmentStat(QStringLiteral(" "))});
            return c;
        }
        case Gn::produit: {
            const StatistiqueProduit& p = m_classes.at(l.index);
            c.titre = p.nom;
            // Same side as the disc drawn by pastilleRang, which the vignette function below
            // supplies for these rows alone.
            c.coteVignette = 32;
            c.badge = montantBadge(p.chiffreAffaires);
            c.lignes << ligneStat({segmentStat(
                QString::number(p.quantite) +
                (fr ? QStringLiteral(" unité(s) · Bénéfice ") : QStringLiteral(" unit(s) · Profit ")) +
                formatMontant(p.benefice))});
            return c;
        }
        case Gn::voirPlus: {
            c.titre = tous ? selon("Voir moins", "Show less") : selon("Voir plus", "Show more");
            c.couleurTitre = QColor::fromRgb(ModuleTheme::primary);
            c.lignes << ligneStat({segmentStat(QStringLiteral(" "))});
            // The id is what the handler in the constructor compares, so the two have to stay the
            // same.
            c.actions << ActionCarte{QStringLiteral("voir-plus"),
                                     Glyphes::icone(G::Chevron, QColor::fromRgb(ModuleTheme::primary)),
                                     c.titre};
            c.activable = true;
            return c;
        }
        case Gn::peuVendu: {
            const StatistiqueProduit& p = d.produitsPeuVendus.at(l.index);
            c.titre = p.nom;
            const QString ventes =
                p.quantite == 0 ? selon("Aucune vente sur la période.", "No sales for this period.")
                                : QString::number(p.quantite) + (fr ? QStringLiteral(" unité(s) vendue(s)")
                                                                    : QStringLiteral(" unit(s) sold"));
            c.lignes << ligneStat(
                {segmentStat(ventes),
                 segmentStat(QStringLiteral("   Stock ") + QString::number(p.stock) + QStringLiteral(" · ") +
                                 formatMontant(static_cast<double>(p.stock) * p.prixAchat),
                             ModuleTheme::onSurface, true)});
            return c;
        }
        case Gn::enteteRupture:
        case Gn::enteteFaible: {
            const bool rupture = l.genre == Gn::enteteRupture;
            c.titre =
                (rupture ? selon("RUPTURES (", "OUT OF STOCK (") : selon("STOCK FAIBLE (", "LOW STOCK (")) +
                QString::number(rupture ? d.nombreRuptures : d.nombreStockFaible) + QStringLiteral(")");
            c.couleurTitre = QColor::fromRgb(rupture ? ModuleTheme::error : ModuleTheme::warning);
            c.bordure = QColor(Qt::transparent);
            c.lignes << ligneStat({segmentStat(QStringLiteral(" "))});
            return c;
        }
        case Gn::rupture:
        case Gn::faible: {
            const StatistiqueProduit& p =
                (l.genre == Gn::rupture ? d.produitsEnRupture : d.produitsStockFaible).at(l.index);
            c.titre = p.nom;
            // Here the badge is the restocking amount the product works out from the common
            // threshold, whereas in the ranking it is the revenue.
            c.badge = montantBadge(p.montantReapprovisionnement(d.seuilStockFaible));
            c.lignes << ligneStat(
                {segmentStat(p.categorie + QStringLiteral(" · Stock ") + QString::number(p.stock) +
                             (fr ? QStringLiteral(" · Seuil ") : QStringLiteral(" · Threshold ")) +
                             QString::number(d.seuilStockFaible))});
            return c;
        }
        case Gn::client:
        case Gn::fournisseur: {
            const StatistiquePartenaire& p =
                (l.genre == Gn::client ? d.meilleursClients : d.principauxFournisseurs).at(l.index);
            c.titre = p.nom;
            c.badge = montantBadge(p.montant);
            c.lignes << ligneStat({segmentStat(QString::number(p.nombre) +
                                               (fr ? QStringLiteral(" transaction(s) · Dernière : ")
                                                   : QStringLiteral(" transaction(s) · Last: ")) +
                                               derniereDate(p.derniere, aujourdHui))});
            return c;
        }
        }
        return c;
    };
    const auto vignette = [this](int i) -> QPixmap {
        const Ligne l = m_lignes.at(i);
        // Positions start at 0 and ranks at 1. The rank follows m_classes, so it changes with the
        // chosen criterion.
        return l.genre == Ligne::Genre::produit ? pastilleRang(l.index + 1) : QPixmap();
    };
    m_modele->remplacer(static_cast<int>(m_lignes.size()), contenu, vignette);
}

// Places the cards row by row for the width at hand: with three columns, card 7 goes to row 2,
// column 1, and card 9 stands alone in row 3.
void StatistiquesPage::disposerIndicateurs() {
    const int largeur = m_contenu->width() > 0 ? m_contenu->width() : width() - 32;
    const int colonnes = colonnesIndicateurs(largeur);
    // Skips the work when the column count is unchanged, as for most small steps of a resize. The
    // test on the grid's count lets the first run through even if m_colonnes already matches.
    if (colonnes == m_colonnes && m_grille->count() == m_kpis.size()) {
        return;
    }
    m_colonnes = colonnes;
    for (auto* kpi : m_kpis) {
        m_grille->removeWidget(kpi);
    }
    for (int i = 0; i < m_kpis.size(); ++i) {
        m_grille->addWidget(m_kpis[i], i / colonnes, i % colonnes);
    }
    // Goes over all three columns, not just those in use: the grid remembers stretch factors, and
    // a column left at 1 after going from three to one would still claim width.
    for (int c = 0; c < 3; ++c) {
        m_grille->setColumnStretch(c, c < colonnes ? 1 : 0);
    }
}

void StatistiquesPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    // The content's width follows the page's once the layout has run.
    QTimer::singleShot(0, this, [this] { disposerIndicateurs(); });
}

} // namespace zelvan
