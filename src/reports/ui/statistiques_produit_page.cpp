/*
 * Shows one product's figures for a chosen period: a header and information card filled from the
 * product handed over, indicator cards, activity rows, and a movement history painted as one list.
 * The constructor builds the widgets without figures, and charger() then queries the service on a
 * worker and hands the result back to the page. remplir() writes loaded data into the cards and
 * the list model, while afficher() decides from m_donnees, m_chargement and m_erreur what is
 * visible and enabled. A change of period, a refresh and a retry all end in charger(), where a
 * request number makes an overtaken result drop out. A language change runs remplir() again on the
 * data already held, without a new query.
 */
#include "reports/ui/statistiques_produit_page.h"

#include "core/horloge.h"
#include "core/statistique_format.h"
#include "reports/statistiques_service.h"
#include "reports/ui/choix_plage_dates.h"
#include "reports/ui/colonne_defilante.h"
#include "reports/ui/libelles_statistiques.h"
#include "reports/ui/modele_lignes_calculees.h"
#include "reports/ui/statistique_kpi_card.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using Gl = Glyphes::Glyphe;
// Shared accents for glyphs, the status badge and the history pictures. Where a tinted background
// is needed, the same colour is rebuilt with an alpha of 30 out of 255, about 12 percent.
const QColor accentBleu = QColor::fromRgb(ModuleTheme::primary);
const QColor accentVert = QColor::fromRgb(ModuleTheme::success);
const QColor accentOrange = QColor::fromRgb(ModuleTheme::warning);

SegmentCarte segmentProduit(const QString& texte, QRgb couleur = ModuleTheme::onSurfaceVariant,
                            bool gras = false) {
    SegmentCarte s;
    s.texte = texte;
    s.couleur = QColor::fromRgb(couleur);
    s.gras = gras;
    return s;
}

// Text made only of spaces counts as missing, and a present value comes back trimmed. The fallback
// is picked in the language of the moment of the call, so callers must run again after a language
// change.
QString ouNonRenseigne(const QString& valeur) {
    const QString t = valeur.trimmed();
    return t.isEmpty() ? Page::selon("Non renseigné", "Not provided") : t;
}

// An absent date means that no such sale or purchase was found, and it is shown as a word instead
// of an empty cell.
QString dateOuAucune(const std::optional<QDateTime>& date) {
    return date ? LibellesStatistiques::dateHeure(*date) : Page::selon("Aucune", "None");
}
} // namespace

// The picture reader and the product are taken by value and moved into the page, which keeps its
// own copies. The service is used by reference from the worker, so it has to outlive any load that
// is still running.
StatistiquesProduitPage::StatistiquesProduitPage(StatistiquesService& service,
                                                 SecurityContextService& securite, Horloge& horloge,
                                                 ImagesProduits images, Produit produit, QWidget* parent)
    : Page(parent), m_service(service), m_securite(securite), m_horloge(horloge), m_images(std::move(images)),
      m_produit(std::move(produit)) {
    setObjectName(QStringLiteral("statistiques-produit-page"));
    // The clock is read once, so both ends come from the same instant even around midnight. Going
    // back 29 days gives 30 days with both ends counted: 30 June gives 1 June to 30 June. These
    // dates prefill the custom range; charger() leaves them out for the other periods.
    const QDateTime maintenant = m_horloge.maintenant();
    m_fin = maintenant.date();
    m_debut = maintenant.addDays(-29).date();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The frame under its guard and the column in the frame before anything fills them: each
    // part then joins the styled tree once, instead of the whole tree being restyled when it
    // moves under a new parent.
    layout->addWidget(new PermissionGuard(QStringLiteral("finances.statistiques"), m_cadre, m_securite));
    m_colonne = new ColonneDefilante(1000);
    m_cadre->setBody(m_colonne);
    m_liste = new ModelCardListView(1000);
    m_liste->setObjectName(QStringLiteral("product-statistics-list"));
    m_modele = new ModeleLignesCalculees(this);
    m_liste->setModele(m_modele);

    // The header, from the product handed over.
    auto* entete = new Card;
    entete->setObjectName(QStringLiteral("product-statistics-header"));
    entete->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    entete->contenu()->setContentsMargins(16, 14, 16, 14);
    auto* rangee = new QHBoxLayout;
    rangee->setSpacing(14);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("product-statistics-picture"));
    m_image->setFixedSize(72, 72);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setPixmap(Glyphes::pastille(
        Gl::Boite, accentBleu, QColor(accentBleu.red(), accentBleu.green(), accentBleu.blue(), 30), 72));
    rangee->addWidget(m_image, 0, Qt::AlignTop);
    auto* textes = new QVBoxLayout;
    textes->setSpacing(3);
    m_nom = new StyledLabel;
    m_nom->setTaille(15, QFont::Bold);
    // The name, like the category and the code, is data typed for the product, so it is shown as
    // plain text: a name holding "<b>" appears as written instead of being read as markup.
    m_nom->setTextFormat(Qt::PlainText);
    m_nom->setWordWrap(true);
    // Caps a long name at two lines. The height comes from the label's font metrics, so this has
    // to stay after setTaille().
    m_nom->setMaximumHeight(m_nom->fontMetrics().lineSpacing() * 2 + 2);
    m_categorie = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_categorie->setTextFormat(Qt::PlainText);
    m_valeurActuelle = new StyledLabel;
    m_valeurActuelle->setTaille(11, QFont::DemiBold);
    m_minMax = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_badge = new QLabel;
    m_badge->setObjectName(QStringLiteral("product-statistics-status"));
    m_code = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
    m_code->setTextFormat(Qt::PlainText);
    textes->addWidget(m_nom);
    textes->addWidget(m_categorie);
    textes->addWidget(m_valeurActuelle);
    textes->addWidget(m_minMax);
    textes->addWidget(m_badge, 0, Qt::AlignLeft);
    textes->addWidget(m_code);
    rangee->addLayout(textes, 1);
    entete->contenu()->addLayout(rangee);
    m_colonne->ajouter(entete);

    auto* infos = new Card;
    infos->setObjectName(QStringLiteral("product-statistics-information"));
    infos->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    infos->contenu()->setContentsMargins(16, 12, 16, 12);
    infos->contenu()->setSpacing(6);
    auto* titreInfos = new StyledLabel;
    titreInfos->setObjectName(QStringLiteral("product-statistics-information-title"));
    titreInfos->setTaille(12.5, QFont::Bold);
    infos->contenu()->addWidget(titreInfos);
    // Entry 0 is the card's title and has no value label. Its second pointer is null and must not
    // be dereferenced; the real rows are entries 1 to 3, which is how retranslate() addresses
    // them.
    m_infos << qMakePair(titreInfos, static_cast<StyledLabel*>(nullptr));
    for (int i = 0; i < 3; ++i) {
        auto* ligne = new QHBoxLayout;
        auto* libelle = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
        auto* valeur = new StyledLabel;
        valeur->setTextFormat(Qt::PlainText);
        ligne->addWidget(libelle);
        ligne->addStretch(1);
        ligne->addWidget(valeur);
        infos->contenu()->addLayout(ligne);
        m_infos << qMakePair(libelle, valeur);
    }
    m_colonne->ajouter(infos);

    auto* periode = new Card;
    periode->setObjectName(QStringLiteral("product-statistics-period-card"));
    periode->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    periode->contenu()->setContentsMargins(16, 12, 16, 12);
    m_champPeriode = new SelectField;
    m_champPeriode->setObjectName(QStringLiteral("product-statistics-period"));
    periode->contenu()->addWidget(m_champPeriode);
    m_dates = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_dates->setObjectName(QStringLiteral("product-statistics-custom-range"));
    m_dates->setIcone(Gl::Calendrier);
    // Hidden until afficher() finds a custom period, the only case in which the two dates matter.
    m_dates->hide();
    periode->contenu()->addWidget(m_dates, 0, Qt::AlignLeft);
    m_colonne->ajouter(periode);

    m_barre = new LinearProgressBar;
    m_barre->setObjectName(QStringLiteral("product-statistics-progress"));
    m_barre->hide();
    m_colonne->ajouter(m_barre);

    m_contenu = new QWidget;
    m_contenu->setObjectName(QStringLiteral("product-statistics-content"));
    auto* colonne = new QVBoxLayout(m_contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(14);
    auto* grille = new QGridLayout;
    grille->setSpacing(12);
    // The position in this list is the card's index in m_kpis, and remplir() fills the cards by
    // that index. Reordering, adding or removing an icon needs the same change there, or a figure
    // lands under the wrong glyph or the index runs out of range.
    const QList<QPair<Gl, QColor>> icones = {{Gl::Boite, accentBleu},     {Gl::Portefeuille, accentBleu},
                                             {Gl::Chariot, accentVert},   {Gl::Billets, accentBleu},
                                             {Gl::Recu, accentOrange},    {Gl::Tendance, accentVert},
                                             {Gl::Graphique, accentVert}, {Gl::Camion, accentOrange}};
    for (int i = 0; i < icones.size(); ++i) {
        auto* kpi = new StatistiqueKpiCard(icones[i].first, icones[i].second);
        kpi->setObjectName(QStringLiteral("product-statistics-kpi-%1").arg(i + 1));
        // Two cards per row, filled from left to right: index 4 goes to row 2, column 0, and index
        // 7 to row 3, column 1.
        grille->addWidget(kpi, i / 2, i % 2);
        m_kpis << kpi;
    }
    colonne->addLayout(grille);
    m_activite = new Card;
    m_activite->setObjectName(QStringLiteral("product-statistics-activity"));
    m_activite->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    m_activite->contenu()->setContentsMargins(16, 12, 16, 12);
    m_activite->contenu()->setSpacing(6);
    m_titreActivite = new StyledLabel;
    m_titreActivite->setTaille(12.5, QFont::Bold);
    m_activite->contenu()->addWidget(m_titreActivite);
    // The number of rows must cover the entries of the activity list in remplir(), which indexes
    // m_lignesActivite without checking its size.
    for (int i = 0; i < 5; ++i) {
        // The rule is drawn before each row but the first, so five rows get four separators and
        // none sits directly under the title.
        if (i > 0) {
            auto* trait = new QFrame;
            trait->setFrameShape(QFrame::HLine);
            trait->setStyleSheet(
                QStringLiteral("color: %1;").arg(QColor::fromRgb(ModuleTheme::divider).name()));
            m_activite->contenu()->addWidget(trait);
        }
        auto* ligne = new QHBoxLayout;
        auto* libelle = new StyledLabel(QString(), StyledLabel::Role::Secondaire);
        auto* valeur = new StyledLabel;
        valeur->setTaille(10.5, QFont::DemiBold);
        ligne->addWidget(libelle);
        ligne->addStretch(1);
        ligne->addWidget(valeur);
        m_activite->contenu()->addLayout(ligne);
        m_lignesActivite << qMakePair(libelle, valeur);
    }
    colonne->addWidget(m_activite);
    m_contenu->hide();
    m_colonne->ajouter(m_contenu);
    m_colonne->ajouterListe(m_liste);

    m_actualiser = m_cadre->addAction(QStringLiteral("product-statistics-refresh"),
                                      Glyphes::icone(Gl::Actualiser, Qt::white), QStringLiteral("Actualiser"),
                                      [this] { charger(); });
    // Each option carries its period as an int, set in retranslate(), and is cast back here. An
    // invalid variant means no choice and leaves the period alone.
    connect(m_champPeriode, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid()) {
            choisirPeriode(static_cast<PeriodeStatistiques>(v.toInt()));
        }
    });
    connect(m_dates, &QAbstractButton::clicked, this, [this] { choisirDates(); });
    // A retry repeats the load with the current period and dates, as the refresh action does.
    connect(m_liste, &ModelCardListView::reessayer, this, &StatistiquesProduitPage::charger);

    // The picture is read on the worker, and only from inside the product pictures' folder.
    if (!m_produit.imagePath.trimmed().isEmpty()) {
        // The reader and the path are copied into the worker's function, so it touches no member
        // of the page while the interface runs.
        BackgroundTask::lancer<QImage>(
            this, [images = m_images, chemin = m_produit.imagePath] { return images.lire(chemin, 144); },
            [this](const QImage& image) {
                if (!image.isNull()) {
                    // The picture is scaled to 144 pixels and marked with a ratio of 2, so it
                    // fills the 72 pixel label and stays sharp on dense screens. The proportions
                    // are kept: 144 by 100 pixels takes up 72 by 50. A null image leaves the box
                    // glyph set earlier in place.
                    QPixmap p = QPixmap::fromImage(image).scaled(144, 144, Qt::KeepAspectRatio,
                                                                 Qt::SmoothTransformation);
                    p.setDevicePixelRatio(2.0);
                    m_image->setPixmap(p);
                    m_imageChargee = true;
                }
            },
            [](std::exception_ptr) {});
    }

    connectRetranslation();
    // Comes last because it calls afficher(), which touches the period field, the progress bar,
    // the content and the list, all of which must exist by then.
    charger();
}

StatistiquesProduitPage::~StatistiquesProduitPage() {
    // Asks the load still running to stop, since no page will be left to show its result.
    m_suivi.annuler();
}

// Formats with two decimals, then drops trailing zeros while more than one decimal remains. For 12
// the text goes from "12.00" to "12.0" and stops, because the point at index 2 is no longer below
// size minus 2. 3.5 gives "3.5" and 2.25 stays whole. The separator is a point in either language,
// as QString::number() ignores the locale.
QString StatistiquesProduitPage::texteStock(double stock) {
    QString t = QString::number(stock, 'f', 2);
    // At least one decimal, no trailing zero after it (12.0, 3.5, 2.25).
    while (t.endsWith(QLatin1Char('0')) && t.indexOf(QLatin1Char('.')) < t.size() - 2) {
        t.chop(1);
    }
    return t;
}

// Sets the texts that depend on the language and on m_produit, which need no load. Figures are
// written again through remplir() only if data exists, since it reads m_donnees directly.
// afficher() ends the pass so that the date button is renewed too.
void StatistiquesProduitPage::retranslate() {
    m_cadre->setTitle(selon("Statistiques du produit", "Product statistics"));
    if (m_actualiser) {
        m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
        m_actualiser->setAccessibleName(m_actualiser->toolTip());
    }
    const Produit& p = m_produit;
    m_nom->setText(p.nom);
    m_categorie->setText(p.categorie.trimmed().isEmpty() ? selon("Sans catégorie", "Uncategorized")
                                                         : p.categorie);
    // The stock on hand, in the grouping and decimal separator of the language shown.
    const QLocale locale(francais() ? QLocale::French : QLocale::English);
    // A whole quantity is written without decimals and another one with a single decimal: 12 gives
    // "12", and 3.5 gives "3,5" in French or "3.5" in English.
    m_valeurActuelle->setText(selon("Valeur actuelle du stock", "Current stock value") +
                              QStringLiteral(" : ") +
                              locale.toString(p.stock, 'f', p.stock == std::floor(p.stock) ? 0 : 1));
    m_minMax->setText(
        francais() ? QStringLiteral("Minimum : %1  •  Maximum : %2").arg(p.stockMinimum).arg(p.stockMaximum)
                   : QStringLiteral("Minimum: %1  •  Maximum: %2").arg(p.stockMinimum).arg(p.stockMaximum));
    const QColor couleurBadge = p.actif ? accentVert : QColor::fromRgb(ModuleTheme::hint);
    m_badge->setText(p.actif ? selon("Actif", "Active") : selon("Inactif", "Inactive"));
    // The background keeps its alpha only through HexArgb, where 30 becomes the leading "1e". The
    // plain colour name would drop it and paint the badge in the same solid colour as its text.
    m_badge->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 8px; padding: 2px 8px;")
                               .arg(couleurBadge.name(),
                                    QColor(couleurBadge.red(), couleurBadge.green(), couleurBadge.blue(), 30)
                                        .name(QColor::HexArgb)));
    // A code made only of spaces hides the line, so no lone "Code" label is left behind.
    m_code->setVisible(!p.codeBarres.trimmed().isEmpty());
    m_code->setText(selon("Code : ", "Code: ") + p.codeBarres.trimmed());
    m_infos[0].first->setText(selon("Informations du produit", "Product information"));
    m_infos[1].first->setText(selon("Unité", "Unit"));
    m_infos[1].second->setText(ouNonRenseigne(p.unite));
    m_infos[2].first->setText(selon("Marque", "Brand"));
    m_infos[2].second->setText(ouNonRenseigne(p.marque));
    m_infos[3].first->setText(selon("Emplacement", "Location"));
    m_infos[3].second->setText(ouNonRenseigne(p.emplacement));
    m_champPeriode->setLibelle(selon("Période", "Period"));
    QList<QPair<QString, QVariant>> periodes;
    for (const PeriodeStatistiques per : LibellesStatistiques::periodes()) {
        periodes << qMakePair(LibellesStatistiques::periode(per), QVariant(static_cast<int>(per)));
    }
    m_champPeriode->setOptions(periodes);
    // The options have just been rebuilt with translated texts, so the current period is selected
    // again afterwards.
    m_champPeriode->setValeur(static_cast<int>(m_periode));
    m_titreActivite->setText(selon("Activité", "Activity"));
    // The cards and the history rows hold strings made in the former language, hence the second
    // fill from the same data.
    if (m_donnees) {
        remplir();
    }
    afficher();
}

// Starts a load and makes any earlier one obsolete. If load 1 is running when load 2 starts,
// m_requete becomes 2, and the callbacks of load 1, which kept the number 1, return without
// touching the page.
void StatistiquesProduitPage::charger() {
    const int requete = ++m_requete;
    // The old tracking object is cancelled before it is replaced, because afterwards the page has
    // no handle on it. The new one starts uncancelled, so the next load does not inherit the stop.
    m_suivi.annuler();
    m_suivi = SuiviChargement();
    m_chargement = true;
    // Only the error is cleared. m_donnees stays, so earlier figures remain on screen under the
    // progress bar until new ones arrive.
    m_erreur.reset();
    afficher();
    const SuiviChargement suivi = m_suivi;
    const PeriodeStatistiques periode = m_periode;
    const QDateTime debut(m_debut, QTime(0, 0));
    const QDateTime fin(m_fin, QTime(0, 0));
    // The worker's function gets copies of the period, the dates and the product, so later changes
    // on the page cannot alter a query under way. The two dates are passed to the service only for
    // a custom period; otherwise it derives the range from the period alone.
    BackgroundTask::lancerAnnulable<StatistiquesProduitData>(
        this, suivi.annulation(), [] { return true; },
        [&service = m_service, suivi, periode, debut, fin, produit = m_produit]() mutable {
            const PlageStatistiques plage = periode == PeriodeStatistiques::personnalisee
                                                ? service.plage(periode, debut, fin)
                                                : service.plage(periode);
            // A copy shares the page's counters and cancellation.
            SuiviChargement etapes = suivi;
            return service.chargerStatistiquesProduit(plage, produit, &etapes);
        },
        [this, requete](const StatistiquesProduitData& donnees) {
            // Tested before anything is written: a late result must neither replace newer data nor
            // end the loading state of the newer request.
            if (requete != m_requete) {
                return;
            }
            m_donnees = donnees;
            m_chargement = false;
            // The cards and the model are filled before afficher() makes them visible, so the
            // first display never shows empty cards.
            remplir();
            afficher();
            emit chargementApplique();
        },
        [this, requete](std::exception_ptr) {
            if (requete != m_requete) {
                return;
            }
            // The exception's own text is not used; the page keeps one general message. m_donnees
            // is left as it was, and afficher() shows this message only when there is no data.
            m_erreur = selon("Impossible de charger les statistiques de ce produit.",
                             "Unable to load statistics for this product.");
            m_chargement = false;
            afficher();
            emit chargementApplique();
        });
}

void StatistiquesProduitPage::choisirPeriode(PeriodeStatistiques periode) {
    if (periode == PeriodeStatistiques::personnalisee) {
        // Picking the custom entry changes nothing yet, so the field goes back to the period still
        // in force. If the dialog gives no dates, the field and the figures agree; if it does,
        // appliquerDates() selects the custom entry.
        m_champPeriode->setValeur(static_cast<int>(m_periode));
        choisirDates();
        return;
    }
    m_periode = periode;
    m_champPeriode->setValeur(static_cast<int>(m_periode));
    charger();
}

void StatistiquesProduitPage::choisirDates() {
    // The button is disabled during a load, but this method is also called directly, so the state
    // is tested here as well.
    if (m_chargement) {
        return;
    }
    ChoixPlageDates::demander(this, m_debut, m_fin, m_horloge.maintenant().date(),
                              [this](const QDate& debut, const QDate& fin) { appliquerDates(debut, fin); });
}

void StatistiquesProduitPage::appliquerDates(const QDate& debut, const QDate& fin) {
    // Invalid or reversed dates leave the period, the field and the figures untouched. Equal dates
    // pass and give a range of a single day.
    if (!debut.isValid() || !fin.isValid() || fin < debut) {
        return;
    }
    m_debut = debut;
    m_fin = fin;
    m_periode = PeriodeStatistiques::personnalisee;
    m_champPeriode->setValeur(static_cast<int>(m_periode));
    charger();
}

// Reads the activity rows back from their labels, in display order, as "label: value". Before the
// first successful load the labels are empty, so each entry is just the separator.
QStringList StatistiquesProduitPage::texteActivite() const {
    QStringList r;
    for (const auto& [libelle, valeur] : m_lignesActivite) {
        r << libelle->text() + QStringLiteral(": ") + valeur->text();
    }
    return r;
}

// Requires m_donnees to be set, as it is dereferenced without a test; both callers make sure of
// it. It must run after each change of m_donnees, because it also renews the number of rows in the
// list.
void StatistiquesProduitPage::remplir() {
    const StatistiquesProduitData& d = *m_donnees;
    m_kpis[0]->afficher(selon("Stock actuel", "Current stock"), texteStock(d.stock));
    m_kpis[1]->afficher(selon("Valeur du stock", "Stock value"), formatMontant(d.valeurStock));
    m_kpis[2]->afficher(selon("Quantité vendue", "Quantity sold"), QString::number(d.quantiteVendue));
    m_kpis[3]->afficher(selon("Chiffre d’affaires", "Revenue"), formatMontant(d.chiffreAffaires));
    m_kpis[4]->afficher(selon("Coût vendu", "Cost of goods sold"), formatMontant(d.coutVendu));
    m_kpis[5]->afficher(selon("Bénéfice brut", "Gross profit"), formatMontant(d.benefice));
    m_kpis[6]->afficher(selon("Marge", "Margin"), formatPourcentage(d.marge));
    m_kpis[7]->afficher(selon("Quantité achetée", "Purchased quantity"), QString::number(d.quantiteAchetee));
    const QList<QPair<QString, QString>> activite = {
        {selon("Nombre de ventes", "Number of sales"), QString::number(d.nombreVentes)},
        {selon("Nombre d’achats", "Number of purchases"), QString::number(d.nombreAchats)},
        {selon("Dernière vente", "Last sale"), dateOuAucune(d.derniereVente)},
        {selon("Dernier achat", "Last purchase"), dateOuAucune(d.dernierAchat)},
        {selon("Montant total des achats", "Total purchases"), formatMontant(d.montantAchats)}};
    for (int i = 0; i < activite.size(); ++i) {
        m_lignesActivite[i].first->setText(activite[i].first);
        m_lignesActivite[i].second->setText(activite[i].second);
    }

    // The history: its heading, then one row per line, or the empty text.
    const bool fr = francais();
    // The heading takes one row and the history at least one more for the empty text: no movement
    // gives 2 rows, five movements give 6.
    const int lignes = 1 + static_cast<int>(std::max<qsizetype>(1, d.mouvements.size()));
    // Both functions read m_donnees through the page each time they are called instead of holding
    // a copy. The row count given here must therefore match the data held at that time, or the
    // index into the movements could run past the end.
    m_modele->remplacer(
        lignes,
        [this, fr](int i) -> ContenuCarte {
            const StatistiquesProduitData& d = *m_donnees;
            ContenuCarte c;
            // A line with a single space stands in for missing text, so that headings, the empty
            // text and movements all have three lines.
            LigneCarte vide;
            vide.segments << segmentProduit(QStringLiteral(" "));
            if (i == 0) {
                c.titre = selon("Historique du produit", "Product history");
                c.couleurTitre = QColor::fromRgb(ModuleTheme::primary);
                // A transparent border makes this row read as a section title instead of a card.
                c.bordure = QColor(Qt::transparent);
                c.lignes << vide << vide << vide;
                return c;
            }
            if (d.mouvements.isEmpty()) {
                c.titre = selon("Aucun mouvement pour cette période.", "No movement for this period.");
                c.couleurTitre = QColor::fromRgb(ModuleTheme::hint);
                c.lignes << vide << vide << vide;
                return c;
            }
            // Row 0 is the heading, so row 1 shows movement 0. The empty case has returned above,
            // which keeps this index in range.
            const MouvementProduitStatistique& m = d.mouvements.at(i - 1);
            // Two kinds are told apart here: whatever is not a sale is labelled as a purchase, and
            // the picture function below follows the same split.
            const bool vente = m.type == TypeMouvementProduitStatistique::vente;
            c.titre =
                (vente ? selon("Vente", "Sale") : selon("Achat", "Purchase")) + QStringLiteral(" ") +
                (m.reference.trimmed().isEmpty() ? selon("Sans référence", "No reference") : m.reference);
            // Matches the size of 36 at which the picture function below draws its glyph.
            c.coteVignette = 36;
            if (m.annule) {
                c.badge = BadgeCarte{QStringLiteral("ANNULÉ"), QColor::fromRgb(ModuleTheme::error)};
            }
            LigneCarte date;
            date.segments << segmentProduit(LibellesStatistiques::dateHeure(m.date))
                          << segmentProduit(QStringLiteral("   ") + formatMontant(m.montant),
                                            ModuleTheme::onSurface, true);
            // The parts are collected first and joined afterwards, so a missing third party or
            // payment method leaves no stray separator. A movement with neither shows just the
            // quantity and the unit price.
            QStringList detail;
            detail << QString::number(m.quantite) +
                          (fr ? QStringLiteral(" unité(s)") : QStringLiteral(" unit(s)"))
                   << (fr ? QStringLiteral("PU ") : QStringLiteral("Unit price ")) +
                          formatMontant(m.prixUnitaire);
            if (m.tiers && !m.tiers->trimmed().isEmpty()) {
                detail << *m.tiers;
            }
            if (m.modePaiement && !m.modePaiement->trimmed().isEmpty()) {
                detail << *m.modePaiement;
            }
            LigneCarte details;
            details.segments << segmentProduit(detail.join(QStringLiteral(" · ")));
            LigneCarte benefice;
            // Profit is shown for a sale that has one. A purchase, or a sale without a value, gets
            // the blank line, which keeps the row at three lines.
            if (vente && m.benefice) {
                benefice.segments << segmentProduit(selon("Bénéfice : ", "Profit: ") +
                                                        formatMontant(*m.benefice),
                                                    ModuleTheme::success, true);
            } else {
                benefice = vide;
            }
            c.lignes << date << details << benefice;
            return c;
        },
        [this](int i) -> QPixmap {
            // The heading and the empty text have no picture, and without movements there is
            // nothing to index.
            if (i == 0 || !m_donnees || m_donnees->mouvements.isEmpty()) {
                return {};
            }
            const bool vente = m_donnees->mouvements.at(i - 1).type == TypeMouvementProduitStatistique::vente;
            const QColor c = vente ? accentVert : accentOrange;
            return Glyphes::pastille(vente ? Gl::FlecheSortieDiagonale : Gl::FlecheEntreeDiagonale, c,
                                     QColor(c.red(), c.green(), c.blue(), 30), 36);
        });
}

// Brings the widgets in line with the state and loads nothing itself, so it can be called after
// any change of the period, the data, the error or the loading flag.
void StatistiquesProduitPage::afficher() {
    const bool personnalisee = m_periode == PeriodeStatistiques::personnalisee;
    m_dates->setVisible(personnalisee);
    if (personnalisee) {
        m_dates->setText(LibellesStatistiques::plage(m_debut, m_fin));
        m_dates->setAccessibleName(m_dates->text());
    }
    // The period, the dates and the refresh action are locked during a load, so the user cannot
    // stack requests from them. charger() still numbers its loads, as it can be called from
    // elsewhere.
    m_dates->setEnabled(!m_chargement);
    m_champPeriode->setEnabled(!m_chargement);
    if (m_actualiser) {
        m_actualiser->setEnabled(!m_chargement);
    }
    // Until a first load succeeds, the list alone carries the state, as a loading display or as an
    // error with a retry. The progress bar stays hidden so that loading is not signalled twice.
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
    // Once data exists it stays visible, and a reload is signalled by the bar alone.
    m_barre->setVisible(m_chargement);
    m_contenu->show();
    m_liste->afficherElements();
}

} // namespace zelvan
