/*
 * Shows one supplier's account statement as a scrolling list under a header of totals and
 * warnings. Choosing a period or a filter updates the page's fields and starts a background read;
 * its result is stored in the page, handed to the list model and then drawn. The model only
 * borrows the stored statement, so it must be reset each time the page replaces it. Preview,
 * sharing and thermal printing work on that same statement, and are queued while a read is under
 * way. After the widgets are built, the visible state is derived from the loading flag, the error
 * and the statement.
 */
#include "supplier_accounts/ui/releve_fournisseur_page.h"

#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "printing/imprimante_service.h"
#include "supplier_accounts/releve_fournisseur_actions_service.h"
#include "supplier_accounts/releve_fournisseur_service.h"
#include "supplier_accounts/ui/apercu_reglement_fournisseur_page.h"
#include "supplier_accounts/ui/detail_reglement_fournisseur_page.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/forms/dialogue_date.h"
#include "ui/layout/card.h"
#include "ui/layout/responsive_grid.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;

// The card badges, the debit, credit and debt lines and the total tiles take their text from here,
// so an amount reads the same in the rows and in the header.
QString montantReleve(double valeur) {
    return AffichageFournisseurs::montantDecimal(valeur);
}
} // namespace

// Presets other than the custom and unlimited ones end on the day of `maintenant`, not at the end
// of the week, month or year. On 15 May 2024, the month preset gives 1 to 15 May and the year
// preset gives 1 January to 15 May.
DatesReleve datesPeriodeReleve(PeriodeReleve periode, const QDateTime& maintenant,
                               const DatesReleve& courantes) {
    const QDate jour = maintenant.date();
    switch (periode) {
    case PeriodeReleve::aujourdHui:
        return {jour, jour};
    case PeriodeReleve::semaine:
        // Qt numbers the days from Monday = 1 to Sunday = 7. On Wednesday 15 May 2024 the shift is
        // 1 - 3 = -2, which gives Monday 13 May; on a Monday the shift is 0.
        return {jour.addDays(1 - jour.dayOfWeek()), jour};
    case PeriodeReleve::mois:
        return {QDate(jour.year(), jour.month(), 1), jour};
    case PeriodeReleve::annee:
        return {QDate(jour.year(), 1, 1), jour};
    case PeriodeReleve::personnalisee:
        // A custom range cannot be worked out from the clock, so the caller must already hold it
        // and pass it in.
        return courantes;
    case PeriodeReleve::toutes:
        // Both ends stay empty, which stands for no limit on either side.
        return {};
    }
    return {};
}

// Keeps the address and not a copy: the caller must keep the statement alive and call this again
// whenever it is replaced or changed. The two counts are taken here, so they would no longer match
// a list modified afterwards. Null empties the model.
void ReleveFournisseurModele::afficher(const ReleveCompteFournisseur* releve) {
    beginResetModel();
    m_releve = releve;
    m_operations = releve ? static_cast<int>(releve->lignes.size()) : 0;
    m_dettes = releve ? static_cast<int>(releve->dettesOuvertes.size()) : 0;
    endResetModel();
}

// The middle 1 is the debts' heading. With no operation and 3 debts the total is 1 + 1 + 3 = 5
// rows; with 4 operations and no debt it is 4 + 1 + 1 = 6. Without a statement there are no rows
// at all, not even the two that say a list is empty. The list is flat, so a valid parent has no
// children.
int ReleveFournisseurModele::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_releve)
        return 0;
    // Each list takes one row to say it is empty.
    return std::max(m_operations, 1) + 1 + std::max(m_dettes, 1);
}

// Works from the position alone: with 4 operations, rows 0 to 3 are operations, row 4 is the
// heading and row 5 onwards belongs to the debts. It does not test the range, so the methods that
// call it compare the row with rowCount first.
ReleveFournisseurModele::Genre ReleveFournisseurModele::genre(int ligne) const {
    const int operations = std::max(m_operations, 1);
    if (ligne < operations)
        return m_operations == 0 ? Genre::aucuneOperation : Genre::operation;
    if (ligne == operations)
        return Genre::enteteDettes;
    return m_dettes == 0 ? Genre::aucuneDette : Genre::dette;
}

// Operations come first in the list, so the row number is also the index in `lignes`. The kind is
// checked because row 0 exists even when there is no operation, and then has nothing behind it.
const LigneReleveFournisseur* ReleveFournisseurModele::operation(int ligne) const {
    if (!m_releve || ligne < 0 || ligne >= rowCount() || genre(ligne) != Genre::operation)
        return nullptr;
    return &m_releve->lignes.at(ligne);
}

const DetteFournisseurOuverteResume* ReleveFournisseurModele::dette(int ligne) const {
    if (!m_releve || ligne < 0 || ligne >= rowCount() || genre(ligne) != Genre::dette)
        return nullptr;
    // Takes off the operation rows and the heading. With 4 operations, row 5 gives 5 - 4 - 1 = 0,
    // the first debt; with none, the placeholder still counts as one row, so row 2 gives 2 - 1 - 1
    // = 0.
    return &m_releve->dettesOuvertes.at(ligne - std::max(m_operations, 1) - 1);
}

// Builds the card from the statement at each call and chooses its words in the current language,
// which is why retranslate only has to reset the model. A row out of range gets a default card.
ContenuCarte ReleveFournisseurModele::contenu(int ligne) const {
    ContenuCarte c;
    if (!m_releve || ligne < 0 || ligne >= rowCount())
        return c;
    const QColor gris = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    const QColor texte = QColor::fromRgb(ModuleTheme::onSurface);
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    switch (genre(ligne)) {
    case Genre::operation: {
        const LigneReleveFournisseur& l = m_releve->lignes.at(ligne);
        c.titre = l.reference + QStringLiteral(" · ") + l.libelle;
        c.badge = BadgeCarte{montantReleve(l.solde), QColor::fromRgb(ModuleTheme::primary)};
        QString date = DisplayFormats::date(l.date);
        if (!l.modePaiement.isEmpty())
            date += QStringLiteral(" · ") + l.modePaiement;
        c.lignes << LigneCarte{{SegmentCarte{date, gris, false, false, {}}}, 1, 9.5};
        c.lignes << LigneCarte{
            {SegmentCarte{Page::selon("Débit ", "Debit ") + montantReleve(l.debit) +
                              Page::selon(" · Crédit ", " · Credit ") + montantReleve(l.credit),
                          texte,
                          false,
                          false,
                          {}}},
            1,
            9.5};
        // The card reacts only if the operation carries one of the two ids that activerLigne
        // follows. Keep both conditions in step when a new kind of target is added.
        c.activable = l.reglementFournisseurId || l.bonAchatFournisseurId;
        break;
    }
    case Genre::aucuneOperation:
        c.titre = Page::selon("Aucune opération sur cette période.", "No transactions during this period.");
        break;
    case Genre::enteteDettes:
        c.titre = Page::selon("Dettes ouvertes", "Open debts");
        // A heading between the two lists, not a card of its own.
        c.bordure = QColor(0, 0, 0, 0);
        break;
    case Genre::dette: {
        // The pointer cannot be null here: the range was tested at the top and genre has just said
        // that this row is a debt.
        const DetteFournisseurOuverteResume& d = *dette(ligne);
        c.titre = d.reference;
        c.lignes << LigneCarte{{SegmentCarte{
            Page::selon("Restant : ", "Remaining: ") + montantReleve(d.resteDu), texte, true, false, {}}}};
        QString age = d.anciennete;
        // An overdue debt is marked three ways: the added word, the red text and the warning icon.
        // The other debts keep the grey text and an empty icon.
        if (d.echue)
            age += Page::selon(" · Échue", " · Overdue");
        const QColor rouge = QColor::fromRgb(ModuleTheme::error);
        c.lignes << LigneCarte{{SegmentCarte{age, d.echue ? rouge : gris, false, false,
                                             d.echue ? Glyphes::icone(G::Avertissement, rouge) : QIcon()}},
                               1,
                               9.5};
        break;
    }
    case Genre::aucuneDette:
        c.titre = Page::selon("Aucune dette ouverte.", "No open debts.");
        break;
    }
    return c;
}

ReleveFournisseurPage::ReleveFournisseurPage(ServicesPagesReleves services, qint64 fournisseurId,
                                             Horloge& horloge, QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_fournisseurId(fournisseurId), m_horloge(horloge) {
    setObjectName(QStringLiteral("releve-fournisseur-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_apercu = m_cadre->addAction(QStringLiteral("supplier-statement-preview"),
                                  Glyphes::icone(G::Document, QColor(Qt::white)),
                                  selon("Aperçu PDF", "PDF preview"), [this] { apercu(); });
    m_menu = new ActionMenuButton(QStringLiteral("Actions"));
    m_menu->setObjectName(QStringLiteral("supplier-statement-menu"));
    m_menu->setIcon(Glyphes::icone(G::MenuPoints, Qt::white));
    // The menu is filled from entreesMenu, the same list executer checks a choice against, so what
    // is offered and what is accepted follow one rule.
    m_menu->setEntrees([this] {
        QList<ActionMenuButton::Entree> entrees;
        for (const auto& [texte, valeur] : entreesMenu())
            entrees << ActionMenuButton::Entree{texte, valeur};
        return entrees;
    });
    connect(m_menu, &ActionMenuButton::entreeChoisie, this, &ReleveFournisseurPage::executer);
    m_cadre->addActionWidget(m_menu);

    m_liste = new ModelCardListView(960);
    m_liste->setObjectName(QStringLiteral("supplier-statement-list"));
    m_modele = new ReleveFournisseurModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::carteActivee, this, &ReleveFournisseurPage::activerLigne);

    m_entete = new QWidget;
    m_entete->setObjectName(QStringLiteral("supplier-statement-header"));
    auto* entete = new QVBoxLayout(m_entete);
    entete->setContentsMargins(0, 0, 0, 0);
    entete->setSpacing(10);
    m_nom = new QLabel;
    m_nom->setObjectName(QStringLiteral("supplier-statement-supplier"));
    m_nom->setTextFormat(Qt::PlainText);
    m_nom->setWordWrap(true);
    QFont grand = m_nom->font();
    grand.setPointSizeF(grand.pointSizeF() * 1.4);
    grand.setBold(true);
    m_nom->setFont(grand);
    entete->addWidget(m_nom);

    m_periodes = new FilterChips(QStringLiteral("supplier-statement-period-"));
    m_periodes->setObjectName(QStringLiteral("supplier-statement-periods"));
    // Presets go straight to appliquerPeriode. The custom choice first needs a range from the
    // user, and changes neither the period nor the dates until that range is confirmed.
    connect(m_periodes, &FilterChips::valeurChoisie, this, [this](const QVariant& v) {
        const auto periode = static_cast<PeriodeReleve>(v.toInt());
        if (periode != PeriodeReleve::personnalisee) {
            appliquerPeriode(periode);
            return;
        }
        // The chip shows the preset in force until a range is confirmed.
        m_periodes->setValeur(static_cast<int>(m_periode));
        const QDate aujourdhui = m_horloge.maintenant().date();
        // Either end may be empty, as after the unlimited preset. The dialog then opens on the
        // first of the current month, on today, or on both.
        const DialogueDate::Plage initiale{
            m_dates.debut.value_or(QDate(aujourdhui.year(), aujourdhui.month(), 1)),
            m_dates.fin.value_or(aujourdhui)};
        const std::optional<DialogueDate::Plage> plage =
            DialogueDate::choisirPlage(this, initiale, QDate(2000, 1, 1), QDate(aujourdhui.year() + 5, 1, 1),
                                       selon("Période du relevé", "Statement period"));
        // A cancelled dialog leaves the period, the dates and the statement shown as they were,
        // and nothing is read again.
        if (!plage)
            return;
        // The dates are stored directly, because datesPeriodeReleve has no range of its own for
        // the custom period and would only return the former one.
        m_dates = {plage->first, plage->second};
        m_periode = PeriodeReleve::personnalisee;
        m_periodes->setValeur(static_cast<int>(m_periode));
        charger();
    });
    entete->addWidget(m_periodes);

    m_filtres = new FilterChips(QStringLiteral("supplier-statement-filter-"));
    m_filtres->setObjectName(QStringLiteral("supplier-statement-filters"));
    connect(m_filtres, &FilterChips::valeurChoisie, this, [this](const QVariant& v) {
        choisirFiltre(static_cast<FiltreTypeReleveFournisseur>(v.toInt()));
    });
    entete->addWidget(m_filtres);

    m_grille = new ResponsiveGrid({{650, 4}, {0, 2}}, 76, 10);
    m_grille->setObjectName(QStringLiteral("supplier-statement-totals"));
    // The position in this list is what ties a tile to its icon, to its label in retranslate and
    // to its amount in afficher. Index 4, for instance, is the open debts in all four lists.
    // Adding or moving a tile means changing them together, or amounts appear under the wrong
    // label.
    const QList<std::pair<const char*, QColor>> cartes{
        {"supplier-statement-opening", QColor(0x45, 0x5A, 0x64)},
        {"supplier-statement-purchases", QColor(0x19, 0x76, 0xD2)},
        {"supplier-statement-payments", QColor(0x2E, 0x7D, 0x32)},
        {"supplier-statement-closing", QColor(0x6A, 0x1B, 0x9A)},
        {"supplier-statement-open-debts", QColor(0xEF, 0x6C, 0x00)},
        {"supplier-statement-overdue-debts", QColor(0xC6, 0x28, 0x28)}};
    const QList<G> glyphes{G::Portefeuille, G::Document, G::Billets,
                           G::Portefeuille, G::Recu,     G::Avertissement};
    for (int i = 0; i < cartes.size(); ++i) {
        auto* t = new SummaryTile(Glyphes::icone(glyphes.at(i), cartes.at(i).second), {}, {});
        t->setObjectName(QString::fromLatin1(cartes.at(i).first));
        t->setCouleur(cartes.at(i).second);
        t->setValeurGrasse(true);
        m_cartes << t;
        m_grille->ajouter(t);
    }
    entete->addWidget(m_grille);

    m_anomalies = new Card;
    m_anomalies->setObjectName(QStringLiteral("supplier-statement-warnings"));
    const QColor rouge = QColor::fromRgb(ModuleTheme::error);
    m_anomalies->setCouleurs(QColor(0xFF, 0xEB, 0xEE), rouge);
    entete->addWidget(m_anomalies);

    m_titreMouvements = new QLabel;
    m_titreMouvements->setObjectName(QStringLiteral("supplier-statement-operations-title"));
    QFont gras = m_titreMouvements->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.1);
    m_titreMouvements->setFont(gras);
    entete->addWidget(m_titreMouvements);
    m_liste->ajouterEntete(m_entete);

    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // Sets the dates without reading, so that the explicit charger below makes the first load. It
    // has to come after the chips are created, since it selects one of them.
    appliquerPeriode(PeriodeReleve::mois, false);
    charger();
}

// Also restores what depends on the language but is built elsewhere: the model is reset so that
// its cards are worded again, and the warnings card is rebuilt for its title. The chips get new
// options, so the current period and filter are selected again afterwards. It reads nothing from
// the service.
void ReleveFournisseurPage::retranslate() {
    m_cadre->setTitle(selon("Relevé fournisseur", "Supplier statement"));
    m_apercu->setToolTip(selon("Aperçu PDF", "PDF preview"));
    m_apercu->setAccessibleName(m_apercu->toolTip());
    m_menu->setInfobulle(selon("Actions du relevé", "Statement actions"));
    // The period chips read in French whatever the language.
    const QStringList periodes{QStringLiteral("Aujourd’hui"),   QStringLiteral("Semaine"),
                               QStringLiteral("Mois"),          QStringLiteral("Année"),
                               QStringLiteral("Personnalisée"), QStringLiteral("Tout")};
    QList<QPair<QString, QVariant>> options;
    // A chip's value is its position, which the click handler casts back to PeriodeReleve. The
    // labels must therefore keep the order of the enum: "Mois" is at index 2, as is
    // PeriodeReleve::mois.
    for (int i = 0; i < periodes.size(); ++i)
        options << qMakePair(periodes.at(i), QVariant(i));
    m_periodes->setOptions(options);
    m_periodes->setValeur(static_cast<int>(m_periode));
    const QStringList filtres{selon("Tous", "All"), selon("Achats", "Purchases"),
                              selon("Paiements", "Payments")};
    options.clear();
    // Same rule as for the periods: the position becomes the value that is cast to the filter type
    // when a chip is chosen.
    for (int i = 0; i < filtres.size(); ++i)
        options << qMakePair(filtres.at(i), QVariant(i));
    m_filtres->setOptions(options);
    m_filtres->setLibelles(filtres);
    m_filtres->setValeur(static_cast<int>(m_filtre));
    const QList<QPair<const char*, const char*>> libelles{{"Solde d’ouverture", "Opening balance"},
                                                          {"Achats", "Purchases"},
                                                          {"Paiements", "Payments"},
                                                          {"Solde de clôture", "Closing balance"},
                                                          {"Dettes ouvertes", "Open debts"},
                                                          {"Dettes échues", "Overdue debts"}};
    for (int i = 0; i < m_cartes.size(); ++i)
        m_cartes.at(i)->setLibelle(selon(libelles.at(i).first, libelles.at(i).second));
    m_titreMouvements->setText(selon("Mouvements", "Transactions"));
    m_modele->afficher(m_releve ? &*m_releve : nullptr);
    construireAnomalies();
    afficher();
}

// The clock is read here and not in charger. A preset's days are thus fixed when it is chosen, and
// a later reload, such as after a voucher closes, asks for the same days even if midnight has
// passed.
void ReleveFournisseurPage::appliquerPeriode(PeriodeReleve periode, bool recharger) {
    m_dates = datesPeriodeReleve(periode, m_horloge.maintenant(), m_dates);
    m_periode = periode;
    m_periodes->setValeur(static_cast<int>(periode));
    if (recharger)
        charger();
}

void ReleveFournisseurPage::choisirFiltre(FiltreTypeReleveFournisseur filtre) {
    m_filtre = filtre;
    m_filtres->setValeur(static_cast<int>(filtre));
    charger();
}

// The dates, the filter and the supplier id are copied before the task starts, so the worker does
// not read fields that the user may change meanwhile. The service is captured by reference and
// must outlive the task. The former statement stays in m_releve during the read; only its display
// is hidden.
void ReleveFournisseurPage::charger() {
    m_chargement = true;
    m_erreur.reset();
    m_datesDemandees = m_dates;
    afficher();
    ReleveFournisseurService& service = m_services.releves;
    const DatesReleve dates = m_dates;
    const FiltreTypeReleveFournisseur filtre = m_filtre;
    const qint64 id = m_fournisseurId;
    m_chargementReleve.lancer<ReleveCompteFournisseur>(
        this,
        [&service, dates, filtre, id] { return service.genererReleve(dates.debut, dates.fin, filtre, id); },
        [this](const ReleveCompteFournisseur& releve) {
            appliquer(releve);
            ++m_chargementsTermines;
            // The queue is emptied before its actions run. An action that starts another load or
            // queues something then adds to a fresh list instead of changing the one being walked
            // through. It also ensures that no action runs twice.
            const QList<std::function<void()>> attente = std::exchange(m_enAttente, {});
            for (const auto& action : attente)
                action();
        },
        [this](std::exception_ptr erreur) {
            // m_releve is left alone, so after a failed reload it still holds the earlier
            // statement although the page shows the error.
            m_chargement = false;
            m_erreur = BackgroundTask::message(erreur);
            ++m_chargementsTermines;
            afficher();
            // The actions keep working on the statement loaded before, if any.
            const QList<std::function<void()>> attente = std::exchange(m_enAttente, {});
            for (const auto& action : attente)
                action();
        });
}

void ReleveFournisseurPage::appliquer(ReleveCompteFournisseur releve) {
    m_releve = std::move(releve);
    m_chargement = false;
    m_erreur.reset();
    // The new statement took the place of the former one inside m_releve, while the model still
    // has the old counts. It must be reset before the list is drawn, or rows could point past the
    // end of a shorter list.
    m_modele->afficher(&*m_releve);
    construireAnomalies();
    afficher();
}

// Rebuilds the card from scratch, so it can be called repeatedly, after a load or a change of
// language. Without a statement or without warnings the card is hidden and left empty.
void ReleveFournisseurPage::construireAnomalies() {
    QVBoxLayout* contenu = m_anomalies->contenu();
    // takeAt hands over the layout item but not the label it holds, which still belongs to the
    // card. Both have to be deleted, or the old labels would stay on screen under the new ones.
    while (QLayoutItem* item = contenu->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const bool avec = m_releve && !m_releve->anomalies.isEmpty();
    m_anomalies->setVisible(avec);
    if (!avec)
        return;
    const QColor rouge = QColor::fromRgb(ModuleTheme::error);
    auto* titre = new QLabel(selon("Anomalies détectées", "Anomalies detected"));
    titre->setObjectName(QStringLiteral("supplier-statement-warnings-title"));
    QFont gras = titre->font();
    gras.setBold(true);
    titre->setFont(gras);
    titre->setStyleSheet(QStringLiteral("color: %1;").arg(rouge.name()));
    contenu->addWidget(titre);
    for (int i = 0; i < m_releve->anomalies.size(); ++i) {
        auto* l = new QLabel(QStringLiteral("• ") + m_releve->anomalies.at(i));
        l->setObjectName(QStringLiteral("supplier-statement-warning-%1").arg(i));
        // The text comes from the statement's data, so any markup characters in it are shown as
        // they are and not interpreted.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1;").arg(rouge.name()));
        contenu->addWidget(l);
    }
}

// Brings the widgets in line with the fields and can be called at any time once they exist. Rights
// decide whether an action is visible, and the presence of a statement whether it is enabled. The
// actions therefore stay enabled during a reload, which is when quandCharge has to hold them back.
void ReleveFournisseurPage::afficher() {
    const bool charge = m_releve.has_value();
    const PermissionAuthorizer& a = m_services.autorisations;
    m_apercu->setVisible(a.peut(P::relevesFournisseursImprimer));
    m_apercu->setEnabled(charge);
    m_menu->setVisible(a.peut(P::relevesFournisseursImprimer) || a.peut(P::relevesFournisseursExporter));
    m_menu->setEnabled(charge);
    if (charge) {
        const ResumeReleveFournisseur& r = m_releve->resume;
        const QList<double> valeurs{r.soldeOuverture, r.totalAchats,         r.totalPaiements,
                                    r.soldeCloture,   r.totalDettesOuvertes, r.totalDettesEchues};
        for (int i = 0; i < m_cartes.size(); ++i)
            m_cartes.at(i)->setValeur(montantReleve(valeurs.at(i)));
        m_nom->setText(m_releve->fournisseurNom);
    }
    // A load or its failure takes the whole body; the header comes back with the statement.
    m_entete->setVisible(!m_chargement && !m_erreur && charge);
    // Loading comes before the error, and the rows are shown only when neither applies.
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur);
    else
        m_liste->afficherElements();
}

// Only operation rows lead anywhere: for the heading, the debts and the placeholders the model
// returns null and nothing happens.
void ReleveFournisseurPage::activerLigne(int ligne) {
    const LigneReleveFournisseur* l = m_modele->operation(ligne);
    Navigator* navigateur = Navigator::of(this);
    if (!l || !navigateur)
        return;
    // The opened page may close after this one has been destroyed, so the callback holds a guarded
    // pointer and skips the reload in that case.
    QPointer<ReleveFournisseurPage> page(this);
    const auto recharger = [page] {
        if (page)
            page->charger();
    };
    // The voucher wins if an operation carries both ids. The purchase bill needs an opener
    // supplied by the application; without one, the row does nothing.
    if (l->reglementFournisseurId) {
        navigateur->push(
            new DetailReglementFournisseurPage(m_services.fournisseurs, *l->reglementFournisseurId),
            [recharger](const QVariant&) { recharger(); });
    } else if (l->bonAchatFournisseurId && m_services.ouvrirBonAchat) {
        m_services.ouvrirBonAchat(this, *l->bonAchatFournisseurId, recharger);
    }
}

// The first text is the translated label, the second a fixed code that executer compares. The
// rights are read at each call, so the result follows them if they change.
QList<QPair<QString, QString>> ReleveFournisseurPage::entreesMenu() const {
    QList<QPair<QString, QString>> entrees;
    const PermissionAuthorizer& a = m_services.autorisations;
    if (a.peut(P::relevesFournisseursExporter))
        entrees << qMakePair(selon("Partager PDF", "Share PDF"), QStringLiteral("partager"));
    if (a.peut(P::relevesFournisseursImprimer))
        entrees << qMakePair(selon("Imprimer en thermique", "Print on thermal printer"),
                             QStringLiteral("thermique"));
    return entrees;
}

void ReleveFournisseurPage::quandCharge(std::function<void()> action) {
    if (m_chargement) {
        m_enAttente << std::move(action);
        return;
    }
    action();
}

// Prepares the document in the background, then passes it to `suite`; a failure shows a message
// and `suite` is not run.
void ReleveFournisseurPage::preparerPdf(std::function<void(const ReleveFournisseurPdf&)> suite) {
    // Queued actions also run after a failed load, so there may be no statement at all if the
    // first one failed.
    if (!m_releve)
        return;
    ReleveFournisseurActionsService& actions = m_services.actions;
    // The worker gets its own copy, because a new load may replace m_releve while the document is
    // being prepared.
    const ReleveCompteFournisseur releve = *m_releve;
    BackgroundTask::lancer<ReleveFournisseurPdf>(
        this, [&actions, releve] { return actions.preparerPdf(releve); }, std::move(suite),
        [this](std::exception_ptr erreur) { MessageBar::showFailure(this, {}, erreur); });
}

void ReleveFournisseurPage::apercu() {
    // Hiding the button is not enough, since this method is public and can be called without it.
    if (!m_services.autorisations.peut(P::relevesFournisseursImprimer))
        return;
    quandCharge([this] {
        preparerPdf([this](const ReleveFournisseurPdf& pdf) {
            Navigator* navigateur = Navigator::of(this);
            if (!navigateur)
                return;
            ReleveFournisseurActionsService& actions = m_services.actions;
            // The voucher preview page is reused for statements: the bytes and the file name are
            // wrapped in its document type, then converted back when it calls the action. That
            // callback captures the service and not this page, so it does not depend on the page
            // still being there.
            navigateur->push(new ApercuReglementFournisseurPage(
                ReglementFournisseurPdf{pdf.bytes, pdf.nomFichier},
                [&actions](const ReglementFournisseurPdf& d) {
                    actions.apercu(ReleveFournisseurPdf{d.bytes, d.nomFichier});
                }));
        });
    });
}

// Accepts a code only if entreesMenu offers it at this moment, so an unknown code or one whose
// right is lacking is ignored.
void ReleveFournisseurPage::executer(const QString& valeur) {
    bool offerte = false;
    for (const auto& entree : entreesMenu())
        offerte = offerte || entree.second == valeur;
    if (!offerte)
        return;
    if (valeur == QLatin1String("partager"))
        quandCharge([this] { partager(); });
    else if (valeur == QLatin1String("thermique"))
        quandCharge([this] { imprimerThermique(); });
}

// Two failures are possible: preparing the document, reported by preparerPdf, and the sharing
// itself, caught and reported here.
void ReleveFournisseurPage::partager() {
    preparerPdf([this](const ReleveFournisseurPdf& pdf) {
        // The share sheet (a save dialog on the desktop) belongs to the UI thread.
        try {
            m_services.actions.partager(pdf);
        } catch (...) {
            MessageBar::showFailure(this, {}, std::current_exception());
        }
    });
}

void ReleveFournisseurPage::imprimerThermique() {
    // A second request is ignored while the question about a long statement is still on screen, so
    // that two dialogs do not stack up.
    if (!m_releve || (m_confirmation && m_confirmation->isVisible()))
        return;
    // The copy ties the answer to the statement the question was about, even if another one is
    // loaded before the user replies.
    const ReleveCompteFournisseur releve = *m_releve;
    const qsizetype n = releve.lignes.size();
    // The limit itself passes: 100 operations print at once and 101 ask first. Open debts are not
    // counted.
    if (n <= lignesAvantAvertissement) {
        envoyerTicket(releve);
        return;
    }
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Relevé très long", "Very long statement"),
        francais() ? QStringLiteral("ATTENTION : relevé long (%1 opérations).").arg(n)
                   : QStringLiteral("WARNING: long statement (%1 operations).").arg(n),
        selon("Continuer", "Continue"), selon("Annuler", "Cancel"), [this, releve](bool oui) {
            if (oui)
                envoyerTicket(releve);
        });
}

QString ReleveFournisseurPage::messageAucuneImprimante() {
    return QStringLiteral("Aucune imprimante par défaut configurée.");
}

// Runs in two steps: the default printer is looked up in the background, then the ticket is sent
// to it. The statement is captured by value because the reference may no longer be valid when the
// lookup ends.
void ReleveFournisseurPage::envoyerTicket(const ReleveCompteFournisseur& releve) {
    ImprimanteService& imprimantes = m_services.imprimantes;
    BackgroundTask::lancer<std::optional<ImprimanteConfiguree>>(
        this, [&imprimantes] { return imprimantes.recupererImprimanteParDefaut(); },
        [this, releve](const std::optional<ImprimanteConfiguree>& imprimante) {
            // Having no default printer is an ordinary answer and not an exception, so it gets its
            // own message and nothing is sent.
            if (!imprimante) {
                MessageBar::show(this, messageAucuneImprimante(), MessageBar::Kind::Error);
                return;
            }
            m_services.actions.imprimerThermique(
                this, releve, *imprimante,
                [this](const ResultatImpression& resultat) {
                    // Printing can fail in two ways: a result that carries its own message,
                    // handled here, or an exception, handled by the next callback. A success shows
                    // nothing.
                    if (!resultat.reussi())
                        MessageBar::show(this, resultat.message, MessageBar::Kind::Error);
                },
                [this](std::exception_ptr erreur) { MessageBar::showFailure(this, {}, erreur); });
        },
        [this](std::exception_ptr erreur) { MessageBar::showFailure(this, {}, erreur); });
}

} // namespace zelvan
