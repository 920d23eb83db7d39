/*
 * Shows the electronic payments as filtered cards with their refunds, and starts a cancellation,
 * refund, reprint, export or details page from them. charger reads payments and refunds in the
 * background into m_historique, the one copy behind the cards, the totals and the export. A row
 * number is a position in that copy, so the handlers check its range first. m_action blocks a
 * second action until the first has failed or its follow-up has ended, and m_export does the same
 * for an export. Workers capture services and copied values, leaving the page to their completion
 * callbacks.
 */
#include "payments/ui/historique_paiements_electroniques_page.h"

#include "core/deja_enregistre_exception.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "payments/export_paiements_electroniques.h"
#include "payments/paiement_electronique_service.h"
#include "payments/statuts_paiement.h"
#include "payments/ui/paiement_electronique_details_page.h"
#include "sales/vente_service.h"
#include "ui/background_task.h"
#include "ui/feedback/choice_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/form_style.h"
#include "ui/forms/search_field.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/summary_tile.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/card_list_model.h"
#include "ui/lists/filter_dropdown.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QToolButton>
#include <cmath>

namespace zelvan {

namespace {

using A = AffichageHistoriquePaiements;
using G = Glyphes::Glyphe;

// Gives the dialogs and the helpers of this file, which are not members of Page, the same short
// form for a text in two languages.
QString selon(const char* fr, const char* en) {
    return Page::selon(fr, en);
}

// Backgrounds that set the cancellation lines and the refund lines of a card apart from its
// ordinary lines.
const QColor teinteAnnulation(0xFF, 0xF3, 0xE0);
const QColor teinteRemboursement(0xF3, 0xE5, 0xF5);

// Builds a card line made of one segment. An invalid colour, the default, stands for no background
// of its own; lignesMax is raised for texts that users type, such as a reason.
LigneCarte ligne(const QString& texte, const QColor& fond = {}, bool gras = false, int lignesMax = 1) {
    SegmentCarte segment;
    segment.texte = texte;
    segment.gras = gras;
    LigneCarte l;
    l.segments = {segment};
    l.lignesMax = lignesMax;
    l.fond = fond;
    return l;
}

// Answers carried by the export choice dialog. exporter treats a value other than exportPdf as the
// spreadsheet, so a third format needs a test there.
enum FormatExport { exportPdf = 1, exportXlsx = 2 };

// What a reprint reads before the sheet opens.
struct LectureReimpression {
    // Empty when no sale carries the reference; `lignes` is then left empty as well.
    std::optional<VenteGroupe> vente;
    QList<DetailVente> lignes;
};

} // namespace

// ---- Dialogs ----

DialogueAnnulationPaiement::DialogueAnnulationPaiement(const PaiementElectronique& paiement, QWidget* parent)
    : FormDialog(QStringLiteral("annulation-paiement-dialog"), selon("Annuler le paiement", "Cancel payment"),
                 460, parent) {
    auto* texte = new QLabel(selon("Paiement : ", "Payment: ") + paiement.reference + QLatin1Char('\n') +
                             selon("Montant : ", "Amount: ") + A::montant(paiement.montant));
    texte->setObjectName(QStringLiteral("annulation-paiement-texte"));
    // The reference is stored data, so plain text keeps Qt from reading markup in it.
    texte->setTextFormat(Qt::PlainText);
    texte->setWordWrap(true);
    corps()->addWidget(texte);
    m_champMotif = new ChampMultiligne(3);
    m_champMotif->setObjectName(QStringLiteral("annulation-paiement-motif"));
    m_champMotif->setLibelle(selon("Motif d’annulation *", "Cancellation reason *"));
    m_champMotif->editeur()->setPlaceholderText(
        selon("Ex. : le client a changé d’avis", "E.g.: the customer changed their mind"));
    corps()->addWidget(m_champMotif);
    setBoutons(QStringLiteral("annulation-paiement-retour"), selon("Retour", "Back"),
               QStringLiteral("annulation-paiement-confirmer"),
               selon("Confirmer l’annulation", "Confirm cancellation"));
    m_champMotif->editeur()->setFocus();
}

void DialogueAnnulationPaiement::valider() {
    // A reason made of spaces is refused, and the trimmed text is what gets stored. On refusal the
    // dialog stays open with the text as typed.
    const QString motif = m_champMotif->text().trimmed();
    if (motif.isEmpty()) {
        MessageBar::show(
            this, selon("Le motif d’annulation est obligatoire.", "The cancellation reason is required."),
            MessageBar::Kind::Error);
        return;
    }
    // The reason must be in place before accept, whose signal makes the page read it.
    m_motif = motif;
    accept();
}

DialogueRemboursementPaiement::DialogueRemboursementPaiement(const PaiementElectronique& paiement,
                                                             double dejaRembourse, double reste,
                                                             QWidget* parent)
    : FormDialog(QStringLiteral("remboursement-paiement-dialog"),
                 selon("Rembourser le paiement", "Refund payment"), 480, parent),
      m_reste(reste) {
    // Example: 10000 paid and 4000 already refunded shows 6000 as the balance. The three figures
    // are those of the page's last load and are not read again while the dialog is open.
    auto* texte =
        new QLabel(QStringList{selon("Paiement : ", "Payment: ") + paiement.reference,
                               selon("Montant payé : ", "Amount paid: ") + A::montant(paiement.montant),
                               selon("Déjà remboursé : ", "Already refunded: ") + A::montant(dejaRembourse),
                               selon("Reste remboursable : ", "Refundable balance: ") + A::montant(reste)}
                       .join(QLatin1Char('\n')));
    texte->setObjectName(QStringLiteral("remboursement-paiement-texte"));
    texte->setTextFormat(Qt::PlainText);
    texte->setWordWrap(true);
    corps()->addWidget(texte);

    m_type = new SelectField;
    m_type->setObjectName(QStringLiteral("remboursement-paiement-type"));
    m_type->setLibelle(selon("Type de remboursement", "Refund type"));
    m_type->setOptions(
        {{selon("Remboursement total du solde", "Full balance refund"), StatutsPaiement::typeTotal},
         {selon("Remboursement partiel", "Partial refund"), StatutsPaiement::typePartiel}});
    // The full refund is the starting choice, which agrees with the amount row being hidden
    // further down.
    m_type->setValeur(StatutsPaiement::typeTotal);
    corps()->addWidget(m_type);

    m_ligneMontant = new QWidget;
    m_ligneMontant->setObjectName(QStringLiteral("remboursement-paiement-ligne-montant"));
    auto* hm = new QHBoxLayout(m_ligneMontant);
    hm->setContentsMargins(0, 0, 0, 0);
    m_montant = new TextField;
    m_montant->setObjectName(QStringLiteral("remboursement-paiement-montant"));
    m_montant->setLibelle(selon("Montant à rembourser *", "Amount to refund *"));
    hm->addWidget(m_montant, 1);
    auto* unite = new QLabel(QStringLiteral("FCFA"));
    unite->setObjectName(QStringLiteral("remboursement-paiement-unite"));
    hm->addWidget(unite);
    corps()->addWidget(m_ligneMontant);
    // Hidden by hand because the handler that shows or hides the row is connected only afterwards
    // and runs on a later choice.
    m_ligneMontant->setVisible(false);
    validerSurEntree(m_montant);
    // The dialog is resized after the row appears or disappears, so that it neither clips the
    // amount nor keeps an empty gap. Text typed earlier stays in the hidden field, and verifier
    // ignores it for a full refund.
    connect(m_type, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        m_ligneMontant->setVisible(v.toString() == StatutsPaiement::typePartiel);
        adjustSize();
    });

    m_champMotif = new ChampMultiligne(3);
    m_champMotif->setObjectName(QStringLiteral("remboursement-paiement-motif"));
    m_champMotif->setLibelle(selon("Motif du remboursement *", "Refund reason *"));
    m_champMotif->editeur()->setPlaceholderText(selon("Ex. : retour produit", "E.g.: product returned"));
    corps()->addWidget(m_champMotif);
    setBoutons(QStringLiteral("remboursement-paiement-retour"), selon("Retour", "Back"),
               QStringLiteral("remboursement-paiement-confirmer"),
               selon("Confirmer le remboursement", "Confirm refund"));
}

// Returns either the refusal to show, as a QString, or the accepted amount, as a double. It reads
// no widget, so the rules can be exercised with plain values. The reason is tested first, hence a
// form with both faults reports the reason.
std::variant<QString, double> DialogueRemboursementPaiement::verifier(const QString& motif, bool partiel,
                                                                      const QString& saisie, double reste) {
    if (motif.trimmed().isEmpty())
        return selon("Le motif du remboursement est obligatoire.", "The refund reason is required.");
    double montant = reste;
    if (partiel) {
        bool lu = false;
        // A decimal comma is accepted: "1500,50" gives 1500.5. "1 500" does not parse because of
        // its inner space, and "1.500,50" becomes "1.500.50", which does not parse either; both
        // end as 0 and are refused below.
        montant = saisie.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&lu);
        if (!lu || !std::isfinite(montant))
            montant = 0.0;
    }
    // Written as a negated "greater than" so that NaN is refused too; this covers a full refund
    // whose balance is not a positive number.
    if (!(montant > 0.0))
        return selon("Saisissez un montant de remboursement valide.", "Enter a valid refund amount.");
    // The limit is inclusive: with a balance of 6000, 6000 passes and 6000.01 is refused.
    if (montant > reste)
        return selon("Le montant ne peut pas dépasser ", "The amount cannot exceed ") + A::montant(reste) +
               QLatin1Char('.');
    return montant;
}

void DialogueRemboursementPaiement::valider() {
    const bool partiel = m_type->valeur().toString() == StatutsPaiement::typePartiel;
    const auto verdict = verifier(m_champMotif->text(), partiel, m_montant->text(), m_reste);
    // A QString inside the verdict means refusal; past this test the variant holds the double, so
    // std::get below cannot throw.
    if (const auto* refus = std::get_if<QString>(&verdict)) {
        MessageBar::show(this, *refus, MessageBar::Kind::Error);
        return;
    }
    // Holds the amount already resolved, so the page does not need to know whether the refund was
    // full or partial.
    m_demande = Demande{std::get<double>(verdict), m_champMotif->text().trimmed()};
    accept();
}

// ---- Cards ----

// One painted card per payment of the page's last load.
class HistoriquePaiementsElectroniquesPage::Modele : public CardListModel {
public:
    // The page is both the Qt parent and the source of the data: the model stores no rows, it
    // reads m_historique each time.
    explicit Modele(HistoriquePaiementsElectroniquesPage& page) : CardListModel(&page), m_page(page) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: a valid parent is a card, and cards have no children.
        return parent.isValid() ? 0 : static_cast<int>(m_page.m_historique.paiements.size());
    }
    // Announces a new list. It is called after m_historique has been replaced, because rows may
    // have appeared, gone or moved.
    void reinitialiser() {
        beginResetModel();
        endResetModel();
    }
    // Announces the same rows with new content, for a change of language or of the action flag. An
    // empty list is skipped, since index(rowCount() - 1) would not be a valid row.
    void rafraichir() {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    }

    // Builds the card from the payment at each call, in the current language and with the current
    // permissions. Lines are added in display order: payment, optional details, cancellation,
    // refunds; the actions come last. A row outside the list gives an empty card.
    ContenuCarte contenu(int rangee) const override {
        const HistoriquePaiements& h = m_page.m_historique;
        ContenuCarte c;
        if (rangee < 0 || rangee >= h.paiements.size())
            return c;
        const PaiementElectronique& p = h.paiements.at(rangee);
        const bool fr = Page::francais();
        c.titre = A::montant(p.montant);
        c.badge = BadgeCarte{A::libelleStatut(p.statut, fr), couleurStatut(p.statut)};
        c.coteVignette = 36;
        c.vignetteRonde = false;
        c.activable = true;
        c.lignes << ligne(p.modePaiement, {}, false, 2);
        c.lignes << ligne(selon("Vente", "Sale") + QStringLiteral(" : ") + p.venteReference);
        c.lignes << ligne(selon("Réf.", "Ref.") + QStringLiteral(" : ") + p.reference);
        c.lignes << ligne(A::date(p.dateCreation));
        // Optional texts get a line only when something other than spaces is stored, so no label
        // stands alone.
        if (p.referenceOperateur && !p.referenceOperateur->trimmed().isEmpty())
            c.lignes << ligne(selon("Opérateur", "Operator") + QStringLiteral(" : ") + *p.referenceOperateur);
        if (!p.utilisateurNom.trimmed().isEmpty())
            c.lignes << ligne(selon("Utilisateur", "User") + QStringLiteral(" : ") + p.utilisateurNom);
        if (!p.observation.trimmed().isEmpty()) {
            LigneCarte obs = ligne(QStringLiteral("Observation : ") + p.observation, {}, false, 3);
            obs.segments.first().couleur = QColor::fromRgb(ModuleTheme::warning);
            c.lignes << obs;
        }
        // The date, the reason and the user of a cancellation are tested separately, because a
        // record may hold some of them and not the others; each has the same background so that
        // they read as one block.
        if (p.dateAnnulation)
            c.lignes << ligne(selon("Annulé le : ", "Cancelled on: ") + A::date(*p.dateAnnulation),
                              teinteAnnulation);
        if (!p.motifAnnulation.trimmed().isEmpty())
            c.lignes << ligne(selon("Motif : ", "Reason: ") + p.motifAnnulation, teinteAnnulation, false, 3);
        if (!p.utilisateurAnnulation.trimmed().isEmpty())
            c.lignes << ligne(selon("Par : ", "By: ") + p.utilisateurAnnulation, teinteAnnulation);
        // Refunds are linked to the payment by its reference, not by its numeric identifier.
        const QList<RemboursementPaiement> remboursements = h.remboursementsDe(p.reference);
        if (!remboursements.isEmpty()) {
            c.lignes << ligne(selon("Remboursements : ", "Refunds: ") +
                                  A::montant(h.totalRembourse(p.reference)),
                              teinteRemboursement, true);
            // Each refund takes two lines, the date with the amount and then the reason with the
            // user if known: three refunds give six lines under the total.
            for (const RemboursementPaiement& r : remboursements) {
                c.lignes << ligne(A::date(r.dateCreation) + QStringLiteral(" — ") + A::montant(r.montant),
                                  teinteRemboursement);
                QString detail = r.motif;
                if (!r.utilisateurNom.trimmed().isEmpty())
                    detail += QStringLiteral(" — ") + r.utilisateurNom;
                c.lignes << ligne(detail, teinteRemboursement, false, 2);
            }
        }
        // While an action runs, the buttons stay on the card but are disabled; setAction repaints
        // the cards to bring this value up to date.
        const bool libre = !m_page.m_action;
        const bool annulation = m_page.m_autorisations.peut(PermissionsApplication::ventesAnnuler);
        // Cancelling and refunding share one permission and exclude each other by status: a
        // pending payment can be cancelled, a successful or partly refunded one can be refunded,
        // and a failed, cancelled or fully refunded one offers neither.
        if (annulation && p.statut == StatutsPaiement::enAttente)
            c.actions << ActionCarte{QStringLiteral("annuler"),
                                     Glyphes::icone(G::Annuler, QColor::fromRgb(ModuleTheme::warning)),
                                     selon("Annuler", "Cancel"), libre};
        if (annulation && StatutsPaiement::remboursable(p.statut))
            c.actions << ActionCarte{QStringLiteral("rembourser"),
                                     Glyphes::icone(G::Restaurer, QColor(0x7B, 0x1F, 0xA2)),
                                     selon("Rembourser", "Refund"), libre};
        // Reprinting depends on its permission alone, whatever the payment's status.
        if (m_page.m_autorisations.peut(PermissionsApplication::impressionReimprimer))
            c.actions << ActionCarte{QStringLiteral("reimprimer"),
                                     Glyphes::icone(G::Imprimante, QColor::fromRgb(ModuleTheme::primary)),
                                     selon("Réimprimer", "Reprint"), libre};
        return c;
    }

    QPixmap vignette(int rangee) const override {
        const HistoriquePaiements& h = m_page.m_historique;
        if (rangee < 0 || rangee >= h.paiements.size())
            return {};
        // Lower case lets both "ORANGE_MONEY" and "Orange Money" match. A mode that names neither
        // operator, such as "VIREMENT_BANCAIRE", gets the building glyph.
        const QString mode = h.paiements.at(rangee).modePaiement.toLower();
        const G glyphe = mode.contains(QLatin1String("orange")) ? G::ScannerQr
                         : mode.contains(QLatin1String("mtn"))  ? G::Portefeuille
                                                                : G::Entreprise;
        return Glyphes::pixmap(glyphe, QColor::fromRgb(ModuleTheme::primary), 36);
    }

private:
    HistoriquePaiementsElectroniquesPage& m_page;
};

// ---- Page ----

HistoriquePaiementsElectroniquesPage::HistoriquePaiementsElectroniquesPage(
    PaiementElectroniqueService& paiements, VenteService& ventes, PermissionAuthorizer& autorisations,
    ExportPaiementsElectroniques& exports, OuvertureDocument ouvertureDocument, QWidget* parent)
    : Page(parent), m_paiements(paiements), m_ventes(ventes), m_autorisations(autorisations),
      m_exports(exports), m_ouvertureDocument(std::move(ouvertureDocument)) {
    setObjectName(QStringLiteral("historique-paiements-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The permission is read once for the button's existence; without it the pointer stays unset,
    // which is why the later uses test it. ouvrirExport asks again at the time of the click.
    if (peutExporter())
        m_boutonExport = m_cadre->addAction(
            QStringLiteral("payments-history-export"),
            Glyphes::icone(G::FlecheSortieDiagonale, QColor::fromRgb(ModuleTheme::primary)),
            selon("Exporter", "Export"), [this] { ouvrirExport(); });
    m_boutonActualiser =
        m_cadre->addAction(QStringLiteral("payments-history-refresh"),
                           Glyphes::icone(G::Actualiser, QColor::fromRgb(ModuleTheme::primary)),
                           selon("Actualiser", "Refresh"), [this] { charger(); });

    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("payments-history-list"));
    // Created after the page's references are set, as the model reads the history and the
    // permissions through the page.
    m_modele = new Modele(*this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::carteActivee, this,
            &HistoriquePaiementsElectroniquesPage::ouvrirDetails);
    connect(m_liste, &ModelCardListView::reessayer, this, [this] { charger(); });
    // The identifiers must stay equal to those given to ActionCarte in contenu; an unknown one is
    // ignored without a message.
    connect(m_liste, &ModelCardListView::actionDeclenchee, this, [this](int rangee, const QString& id) {
        if (id == QLatin1String("annuler"))
            annulerPaiement(rangee);
        else if (id == QLatin1String("rembourser"))
            rembourserPaiement(rangee);
        else if (id == QLatin1String("reimprimer"))
            reimprimerRecu(rangee);
    });

    auto* filtres = new Card;
    filtres->setObjectName(QStringLiteral("payments-history-filters"));
    filtres->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    filtres->contenu()->setContentsMargins(12, 12, 12, 12);
    filtres->contenu()->setSpacing(10);
    auto* ligneRecherche = new QHBoxLayout;
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("payments-history-search"));
    // Typing alone does not search: Enter or the button does. charger reads the field whenever it
    // starts, so choosing a filter or refreshing also applies text that was typed but not
    // submitted.
    connect(m_recherche->lineEdit(), &QLineEdit::returnPressed, this, [this] { charger(); });
    ligneRecherche->addWidget(m_recherche, 1);
    m_boutonRecherche = new QToolButton;
    m_boutonRecherche->setObjectName(QStringLiteral("payments-history-search-button"));
    m_boutonRecherche->setIcon(Glyphes::icone(G::Recherche, QColor::fromRgb(ModuleTheme::primary)));
    m_boutonRecherche->setAutoRaise(true);
    m_boutonRecherche->setIconSize(QSize(22, 22));
    connect(m_boutonRecherche, &QToolButton::clicked, this, [this] { charger(); });
    ligneRecherche->addWidget(m_boutonRecherche);
    filtres->contenu()->addLayout(ligneRecherche);

    m_dispositionFiltres = new QBoxLayout(QBoxLayout::LeftToRight);
    m_dispositionFiltres->setSpacing(12);
    m_mode = new FilterDropdown;
    m_mode->setObjectName(QStringLiteral("payments-history-mode"));
    // An invalid QVariant is the "all" entry and becomes an empty optional, meaning no filter on
    // the method; the status filter below works the same way.
    connect(m_mode, &FilterDropdown::valeurChoisie, this, [this](const QVariant& v) {
        m_filtreMode = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        charger();
    });
    m_statut = new FilterDropdown;
    m_statut->setObjectName(QStringLiteral("payments-history-status"));
    connect(m_statut, &FilterDropdown::valeurChoisie, this, [this](const QVariant& v) {
        m_filtreStatut = v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt;
        charger();
    });
    m_dispositionFiltres->addWidget(m_mode, 1);
    m_dispositionFiltres->addWidget(m_statut, 1);
    filtres->contenu()->addLayout(m_dispositionFiltres);
    auto* ligneReinit = new QHBoxLayout;
    ligneReinit->addStretch(1);
    m_reinitialiser = new ZelvanButton(ZelvanButton::Genre::Texte);
    m_reinitialiser->setObjectName(QStringLiteral("payments-history-reset"));
    m_reinitialiser->setIcone(G::Effacer);
    connect(m_reinitialiser, &QPushButton::clicked, this,
            &HistoriquePaiementsElectroniquesPage::reinitialiserFiltres);
    ligneReinit->addWidget(m_reinitialiser);
    filtres->contenu()->addLayout(ligneReinit);
    // Filters and totals are headers of the list, so they belong to the same scrolling column as
    // the cards, in the order in which they are added.
    m_liste->ajouterEntete(filtres);

    auto* resume = new Card;
    resume->setObjectName(QStringLiteral("payments-history-summary"));
    resume->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    resume->contenu()->setContentsMargins(12, 12, 12, 12);
    m_dispositionTuiles = new QBoxLayout(QBoxLayout::LeftToRight);
    m_dispositionTuiles->setSpacing(8);
    // Icon only: the label comes from retranslate and the value from afficher.
    m_nombre = new SummaryTile(Glyphes::icone(G::Recu, QColor::fromRgb(ModuleTheme::primary)), {}, {});
    m_nombre->setObjectName(QStringLiteral("payments-history-count"));
    m_nombre->setValeurGrasse(true);
    m_montant = new SummaryTile(Glyphes::icone(G::Devise, QColor::fromRgb(ModuleTheme::success)), {}, {});
    m_montant->setObjectName(QStringLiteral("payments-history-amount"));
    m_montant->setCouleur(QColor::fromRgb(ModuleTheme::success));
    m_montant->setValeurGrasse(true);
    m_dispositionTuiles->addWidget(m_nombre, 1);
    m_dispositionTuiles->addWidget(m_montant, 1);
    resume->contenu()->addLayout(m_dispositionTuiles);
    m_liste->ajouterEntete(resume);

    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // Must come last: charger calls afficher at once, which uses the list, both tiles and the
    // refresh button.
    charger();
}

// Defined here because Modele is complete only in this file, and the conversion to its base class
// needs the full type.
CardListModel* HistoriquePaiementsElectroniquesPage::modele() const {
    return m_modele;
}

bool HistoriquePaiementsElectroniquesPage::peutExporter() const {
    return m_autorisations.peut(PermissionsApplication::rapportsExporter);
}

// This palette is separate from StatutsPaiement::couleur and does not always agree with it: a
// cancelled payment takes the warning colour here and the danger family there. Changing one leaves
// the other as it was.
QColor HistoriquePaiementsElectroniquesPage::couleurStatut(const QString& statut) {
    if (statut == StatutsPaiement::reussi)
        return QColor::fromRgb(ModuleTheme::success);
    if (statut == StatutsPaiement::echoue)
        return QColor(0xC6, 0x28, 0x28);
    if (statut == StatutsPaiement::annule)
        return QColor::fromRgb(ModuleTheme::warning);
    if (statut == StatutsPaiement::partiellementRembourse)
        return QColor(0x51, 0x2D, 0xA8);
    if (statut == StatutsPaiement::rembourse)
        return QColor(0x7B, 0x1F, 0xA2);
    return QColor::fromRgb(ModuleTheme::primary);
}

// Writes every text that depends on the language, and can run again at each change of language
// because it creates no widget. Loaded data is kept; only its presentation is redone.
void HistoriquePaiementsElectroniquesPage::retranslate() {
    m_cadre->setTitle(selon("Historique des paiements", "Payment history"));
    m_recherche->setIndication(selon("Rechercher une référence", "Search for a reference"));
    m_boutonRecherche->setToolTip(selon("Rechercher", "Search"));
    m_boutonRecherche->setAccessibleName(m_boutonRecherche->toolTip());
    m_mode->setLibelle(selon("Mode", "Method"));
    m_mode->setLibelleTous(QString());
    m_mode->setChoix({{QStringLiteral("MTN MoMo"), QStringLiteral("MTN_MOBILE_MONEY")},
                      {QStringLiteral("Orange Money"), QStringLiteral("ORANGE_MONEY")},
                      {selon("Virement bancaire", "Bank transfer"), QStringLiteral("VIREMENT_BANCAIRE")}});
    // Replacing the choices rebuilds their labels, so the selection is put back from the stored
    // filter, which holds a code and does not depend on the language. The status list does the
    // same.
    m_mode->setValeur(m_filtreMode ? QVariant(*m_filtreMode) : QVariant());
    m_statut->setLibelle(selon("Statut", "Status"));
    m_statut->setLibelleTous(QString());
    QList<QPair<QString, QVariant>> statuts;
    for (const QString& code : StatutsPaiement::tous())
        statuts.append({A::libelleStatut(code, francais()), code});
    m_statut->setChoix(statuts);
    m_statut->setValeur(m_filtreStatut ? QVariant(*m_filtreStatut) : QVariant());
    m_reinitialiser->setText(selon("Réinitialiser les filtres", "Reset filters"));
    m_reinitialiser->setAccessibleName(m_reinitialiser->text());
    m_nombre->setLibelle(QStringLiteral("Transactions"));
    m_montant->setLibelle(selon("Montant affiché", "Displayed amount"));
    if (m_boutonExport) {
        m_boutonExport->setToolTip(selon("Exporter", "Export"));
        m_boutonExport->setAccessibleName(m_boutonExport->toolTip());
    }
    m_boutonActualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_boutonActualiser->setAccessibleName(m_boutonActualiser->toolTip());
    // The cards hold translated labels built in contenu, and afficher then rewrites the loading,
    // error or empty message.
    m_modele->rafraichir();
    afficher();
}

void HistoriquePaiementsElectroniquesPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    disposer();
}

void HistoriquePaiementsElectroniquesPage::disposer() {
    // The card column is at most 900 px wide; its inner width decides side by side or stacked.
    const int largeur = qMin(width(), 900) - 2 * 28;
    m_dispositionFiltres->setDirection(largeur >= 520 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_dispositionTuiles->setDirection(largeur >= 340 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

// Starts a load with the current filters; `ensuite` runs once a load has ended, whether it
// succeeded or failed. Callers use it to release m_action, so both endings must go through `fin`.
void HistoriquePaiementsElectroniquesPage::charger(std::function<void()> ensuite) {
    // Kept in the page rather than in this load's callbacks: if several loads overlap, whichever
    // ends first runs everything that is waiting, and no callback depends on one given load.
    if (ensuite)
        m_apresChargement.append(std::move(ensuite));
    m_chargement = true;
    // The old error goes now, so a retry shows the loading state and not the previous message.
    m_erreur.reset();
    afficher();
    PaiementElectroniqueService& service = m_paiements;
    // The filters are copied on the page's side, because the worker must not read widgets. The
    // same copy goes into the result, which then remembers what it was filtered by.
    FiltresHistoriquePaiements filtres{m_filtreMode, m_filtreStatut, m_recherche->text()};
    const auto fin = [this] {
        // The list is emptied before its callbacks run: one that calls charger again adds to a
        // fresh list instead of the one being walked through.
        const auto attente = std::exchange(m_apresChargement, {});
        for (const auto& f : attente)
            f();
    };
    // The worker holds a reference to the service and a copy of the filters, not the page.
    m_chargements.lancer<HistoriquePaiements>(
        this,
        [&service, filtres] {
            QList<PaiementElectronique> paiements =
                service.lister(filtres.mode, filtres.recherche.trimmed(), filtres.statut);
            return HistoriquePaiements::regrouper(std::move(paiements), service.listerRemboursements(),
                                                  filtres);
        },
        [this, fin](const HistoriquePaiements& h) {
            // The history is replaced before the model is reset, since the reset makes the view
            // ask for the new rows. The callbacks come last and find the page up to date.
            m_historique = h;
            m_chargement = false;
            m_modele->reinitialiser();
            afficher();
            fin();
        },
        [this, fin](std::exception_ptr erreur) {
            // m_historique is not touched on failure: the totals still describe the last
            // successful load while the list shows the error.
            m_erreur = BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
            fin();
        });
}

void HistoriquePaiementsElectroniquesPage::afficher() {
    m_nombre->setValeur(QString::number(m_historique.paiements.size()));
    m_montant->setValeur(A::montant(m_historique.montantAffiche()));
    // The order sets the priority: loading hides an old result, an error hides an empty list, and
    // "no payment" appears only after a load that succeeded.
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(selon("Impossible de charger l’historique.", "Unable to load the history.") +
                                    QLatin1Char('\n') + *m_erreur,
                                selon("Réessayer", "Retry"));
    else if (m_historique.paiements.isEmpty())
        m_liste->afficherVide(
            selon("Aucun paiement électronique enregistré.", "No electronic payment recorded."));
    else
        m_liste->afficherElements();
    majBoutons();
}

void HistoriquePaiementsElectroniquesPage::majBoutons() {
    if (m_boutonExport) {
        // Export and refresh are blocked by either flag. An export does not disable the card
        // actions, which look at m_action alone; it works on its own copy of the list.
        m_boutonExport->setEnabled(!m_export && !m_action);
        m_boutonExport->setIcon(Glyphes::icone(m_export ? G::Sablier : G::FlecheSortieDiagonale,
                                               QColor::fromRgb(ModuleTheme::primary)));
    }
    m_boutonActualiser->setEnabled(!m_export && !m_action);
}

// Single way to change the flag: the cards and the buttons both derive their enabled state from
// it, so writing m_action directly would leave them out of date on screen.
void HistoriquePaiementsElectroniquesPage::setAction(bool enCours) {
    m_action = enCours;
    m_modele->rafraichir();
    majBoutons();
}

void HistoriquePaiementsElectroniquesPage::message(const QString& texte, bool erreur) {
    MessageBar::show(this, texte, erreur ? MessageBar::Kind::Error : MessageBar::Kind::Success);
}

void HistoriquePaiementsElectroniquesPage::reinitialiserFiltres() {
    // The search text lives in its field while the two filters live in members, so both the
    // members and the widgets are cleared before the load reads them.
    m_recherche->setText(QString());
    m_filtreMode.reset();
    m_filtreStatut.reset();
    m_mode->setValeur(QVariant());
    m_statut->setValeur(QVariant());
    charger();
}

void HistoriquePaiementsElectroniquesPage::annulerPaiement(int rangee) {
    if (m_action || rangee < 0 || rangee >= m_historique.paiements.size())
        return;
    // Copied, because the dialog does not block: a reload while it is open may replace the list,
    // and the row number would then point to another payment.
    const PaiementElectronique paiement = m_historique.paiements.at(rangee);
    auto* dialogue = new DialogueAnnulationPaiement(paiement, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    m_dialogueAnnulation = dialogue;
    QPointer<HistoriquePaiementsElectroniquesPage> page(this);
    connect(dialogue, &QDialog::accepted, this, [this, page, dialogue, paiement] {
        const QString motif = dialogue->motif();
        // m_action is tested a second time, as another action may have started between opening the
        // dialog and confirming it.
        if (!page || m_action)
            return;
        setAction(true);
        PaiementElectroniqueService& service = m_paiements;
        const QString reference = paiement.reference;
        // The service is called with the reference and the reason alone; its returned payment is
        // not used, since the reload below brings the new state with its filters applied.
        BackgroundTask::lancer<PaiementElectronique>(
            this, [&service, reference, motif] { return service.annulerPaiement(reference, motif); },
            [this, reference](const PaiementElectronique&) {
                message(selon("Paiement ", "Payment ") + reference + selon(" annulé.", " cancelled."), false);
                // The flag is released only after the reload, so that the old card, still marked
                // as pending, does not offer its cancellation again in the meantime.
                charger([this] { setAction(false); });
            },
            [this](std::exception_ptr erreur) {
                message(BackgroundTask::message(erreur), true);
                // Nothing was reloaded, so the flag is released at once and the user can try
                // again.
                setAction(false);
            });
    });
    dialogue->open();
}

void HistoriquePaiementsElectroniquesPage::rembourserPaiement(int rangee) {
    if (m_action || rangee < 0 || rangee >= m_historique.paiements.size())
        return;
    const PaiementElectronique paiement = m_historique.paiements.at(rangee);
    const double deja = m_historique.totalRembourse(paiement.reference);
    // Computed from the loaded refunds: 10000 paid with 4000 and 1000 refunded leaves 5000. The
    // dialog takes this balance as its upper limit.
    const double reste = paiement.montant - deja;
    // The status may still allow a refund while nothing is left to give back, so the balance
    // decides; the negated form also stops on NaN.
    if (!(reste > 0.0)) {
        message(selon("Ce paiement a déjà été totalement remboursé.",
                      "This payment has already been fully refunded."),
                true);
        return;
    }
    auto* dialogue = new DialogueRemboursementPaiement(paiement, deja, reste, this);
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    m_dialogueRemboursement = dialogue;
    connect(dialogue, &QDialog::accepted, this, [this, dialogue, paiement] {
        // `demande` is filled only by a successful check, so it is tested before being
        // dereferenced.
        if (m_action || !dialogue->demande())
            return;
        const DialogueRemboursementPaiement::Demande demande = *dialogue->demande();
        setAction(true);
        PaiementElectroniqueService& service = m_paiements;
        const QString reference = paiement.reference;
        // A retry of the same refund keeps its reference, which lets the service recognise one
        // that an earlier attempt had stored before failing to answer. A different payment, amount
        // or reason is a new request and takes a new reference: after 2000 fails, asking for 2000
        // with the same reason reuses it, asking for 2500 does not.
        if (!m_tentativeRemboursement || m_tentativeRemboursement->paiementReference != reference ||
            m_tentativeRemboursement->montant != demande.montant ||
            m_tentativeRemboursement->motif != demande.motif)
            m_tentativeRemboursement = TentativeRemboursement{
                reference, demande.montant, demande.motif, service.nouvelleReferenceRemboursement(reference)};
        const QString referenceRemboursement = m_tentativeRemboursement->reference;
        // The refund and whether an earlier attempt had stored it.
        BackgroundTask::lancer<std::pair<RemboursementPaiement, bool>>(
            this,
            [&service, reference, demande, referenceRemboursement] {
                // "Already recorded" is turned into a normal result inside the worker: the money
                // was refunded once, as wanted, and the page should reload as for a success. Other
                // exceptions go on to the error callback.
                try {
                    return std::make_pair(service.rembourserPaiement(reference, demande.montant,
                                                                     demande.motif, referenceRemboursement),
                                          false);
                } catch (const PaiementDejaEnregistreException<RemboursementPaiement>& deja) {
                    return std::make_pair(deja.enregistre(), true);
                }
            },
            [this](const std::pair<RemboursementPaiement, bool>& issue) {
                // Forgotten once the refund is stored; otherwise a second, intended refund of the
                // same amount and reason would reuse the reference and be taken for the first.
                m_tentativeRemboursement.reset();
                if (issue.second)
                    message(selon(PaiementDejaEnregistreException<RemboursementPaiement>::message(),
                                  PaiementDejaEnregistreException<RemboursementPaiement>::messageAnglais()),
                            false);
                else
                    message(selon("Remboursement ", "Refund ") + issue.first.reference +
                                selon(" enregistré.", " recorded."),
                            false);
                // As for a cancellation, the actions come back only with the new balance loaded,
                // or once that load has failed.
                charger([this] { setAction(false); });
            },
            [this](std::exception_ptr erreur) {
                // m_tentativeRemboursement is left in place here, which is what gives the next
                // identical attempt the same reference.
                message(BackgroundTask::message(erreur), true);
                setAction(false);
            });
    });
    dialogue->open();
}

void HistoriquePaiementsElectroniquesPage::reimprimerRecu(int rangee) {
    if (m_action || rangee < 0 || rangee >= m_historique.paiements.size())
        return;
    // The card already hides the button without this permission; the test is repeated because
    // rights may have changed since the card was drawn.
    if (!m_autorisations.peut(PermissionsApplication::impressionReimprimer)) {
        message(selon("Vous ne disposez pas de la permission de réimpression.",
                      "You do not have the permission to reprint."),
                true);
        return;
    }
    setAction(true);
    VenteService& ventes = m_ventes;
    // The receipt belongs to the sale, so the sale's reference is used and not the payment's.
    const QString reference = m_historique.paiements.at(rangee).venteReference;
    BackgroundTask::lancer<LectureReimpression>(
        this,
        [&ventes, reference] {
            LectureReimpression l;
            l.vente = ventes.recupererVenteParReference(reference);
            // The lines are looked up by the sale's numeric identifier, so they are read only when
            // the sale was found and has one.
            if (l.vente && l.vente->id)
                l.lignes = ventes.recupererDetailsVente(*l.vente->id);
            return l;
        },
        [this, reference](const LectureReimpression& l) {
            // The tests go from the cause to its effects: a missing sale or identifier also leaves
            // the lines empty, so testing the lines first would report the wrong reason. Each
            // early return has to release the flag taken above.
            if (!l.vente) {
                message(selon("Vente ", "Sale ") + reference + selon(" introuvable.", " not found."), true);
                setAction(false);
                return;
            }
            if (!l.vente->id) {
                message(selon("Impossible de réimprimer : identifiant de vente introuvable.",
                              "Unable to reprint: sale id not found."),
                        true);
                setAction(false);
                return;
            }
            if (l.lignes.isEmpty()) {
                message(selon("Impossible de réimprimer : détails de vente incomplets.",
                              "Unable to reprint: incomplete sale details."),
                        true);
                setAction(false);
                return;
            }
            // Without an opening function there is nothing to show, and calling an empty
            // std::function would throw.
            if (!m_ouvertureDocument) {
                setAction(false);
                return;
            }
            // The sheet may close after the page has been destroyed; the guarded pointer then
            // reads as null and the callback does nothing.
            QPointer<HistoriquePaiementsElectroniquesPage> page(this);
            // The flag stays set while the sheet is open.
            m_ouvertureDocument(this, *l.vente, l.lignes, true, ActionDocumentVente::imprimer, [page] {
                if (page)
                    page->setAction(false);
            });
        },
        [this](std::exception_ptr erreur) {
            message(selon("Impossible de réimprimer le reçu : ", "Unable to reprint the receipt: ") +
                        BackgroundTask::message(erreur),
                    true);
            setAction(false);
        });
}

void HistoriquePaiementsElectroniquesPage::ouvrirExport() {
    if (m_export || m_action)
        return;
    if (!peutExporter()) {
        message(selon("Vous ne disposez pas de la permission d’export.",
                      "You do not have the export permission."),
                true);
        return;
    }
    // The test is on the loaded list, which is what gets exported, and not on what the filters now
    // select.
    if (m_historique.paiements.isEmpty()) {
        message(selon("Aucune transaction à exporter.", "No transaction to export."), true);
        return;
    }
    auto* choix = new ChoiceDialog(selon("Exporter les paiements affichés", "Export the displayed payments"),
                                   m_historique.resumeFiltres(francais()), this);
    // The dialog's message is the summary of the filters stored with the loaded history, so the
    // user sees which selection the document will cover.
    choix->setObjectName(QStringLiteral("payments-history-export-choice"));
    FormStyle::appliquerCouleurTexte(choix->labelMessage(), QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    auto* pdf = choix->ajouterChoix(QStringLiteral("payments-history-export-pdf"), QStringLiteral("PDF"),
                                    ZelvanButton::Genre::Contour, G::Document, exportPdf);
    pdf->setToolTip(selon("Rapport lisible et prêt à partager", "Readable report, ready to share"));
    pdf->setAccessibleDescription(pdf->toolTip());
    auto* xlsx =
        choix->ajouterChoix(QStringLiteral("payments-history-export-xlsx"), QStringLiteral("Excel (.xlsx)"),
                            ZelvanButton::Genre::Plein, G::Graphique, exportXlsx);
    xlsx->setToolTip(
        selon("Tableau exploitable dans Excel ou LibreOffice", "Spreadsheet for Excel or LibreOffice"));
    xlsx->setAccessibleDescription(xlsx->toolTip());
    m_choixExport = choix;
    QPointer<HistoriquePaiementsElectroniquesPage> page(this);
    // No answer means the dialog was dismissed. The page is guarded because the answer arrives
    // later, when it may be gone.
    choix->ouvrir([page](std::optional<int> reponse) {
        if (page && reponse)
            page->exporter(*reponse);
    });
}

void HistoriquePaiementsElectroniquesPage::exporter(int format) {
    // Tested again, since an action may have started while the choice was on screen.
    if (m_export || m_action)
        return;
    m_export = true;
    majBoutons();
    ExportPaiementsElectroniques& exports = m_exports;
    // The list as last loaded, with the filters of that load: its header matches its rows.
    const HistoriquePaiements instantane = m_historique;
    // The language is read here and passed as a value, so the document keeps one language even if
    // the interface changes during the work.
    const bool fr = francais();
    const auto quoi = format == exportPdf ? ExportPaiementsElectroniques::Format::pdf
                                          : ExportPaiementsElectroniques::Format::xlsx;
    const auto echec = [this](const QString& raison) {
        message(selon("Impossible d’exporter : ", "Unable to export: ") + raison, true);
    };
    BackgroundTask::lancer<FichierExportPaiements>(
        this, [&exports, instantane, fr, quoi] { return exports.preparer(quoi, instantane, fr); },
        [this, echec](const FichierExportPaiements& fichier) {
            // Preparing the file is background work, but sharing it happens in this callback and
            // may throw too. Catching here ensures that the lines below run, otherwise the export
            // button would stay disabled with its hourglass.
            try {
                m_exports.partager(fichier);
            } catch (...) {
                echec(BackgroundTask::message(std::current_exception()));
            }
            m_export = false;
            majBoutons();
        },
        [this, echec](std::exception_ptr erreur) {
            echec(BackgroundTask::message(erreur));
            m_export = false;
            majBoutons();
        });
}

void HistoriquePaiementsElectroniquesPage::ouvrirDetails(int rangee) {
    // The navigator is looked up from the page at each click, and nothing happens when there is
    // none. m_action is not consulted, so details can be opened while an action is running.
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur || rangee < 0 || rangee >= m_historique.paiements.size())
        return;
    navigateur->push(new PaiementElectroniqueDetailsPage(m_historique.paiements.at(rangee), m_paiements));
}

} // namespace zelvan
