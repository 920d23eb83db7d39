/*
 * Presents one electronic payment as a scrolling column of cards, starting from the copy the
 * caller hands over and then reading it again through the service. The constructor builds a
 * two-page stack, a spinner and a scroll area, and starts actualiser(). That load fetches the
 * payment and its refunds in a background task; success and failure both end in construireCorps(),
 * which rebuilds the whole body from m_paiement and m_remboursements and brings it forward. A
 * language change takes the same path, except while m_chargement is set. The static helpers hold
 * the formatting and timeline rules and depend on their arguments alone.
 */
#include "payments/ui/paiement_electronique_details_page.h"

#include "payments/modes_paiement.h"
#include "payments/paiement_electronique_service.h"
#include "payments/statuts_paiement.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/status_chip.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvan {

namespace {

// Upper bound for the body's width in pixels; a narrower window gives the column less.
constexpr int largeurMax = 760;

// The primary colour is returned after the switch, so it serves both the primaire case and any
// value that matches no case. With no default label, a compiler can still warn when a new Couleur
// is left out.
QColor couleurStatut(const QString& statut) {
    switch (StatutsPaiement::couleur(statut)) {
    case StatutsPaiement::Couleur::succes:
        return QColor::fromRgb(ModuleTheme::success);
    case StatutsPaiement::Couleur::danger:
        return QColor::fromRgb(ModuleTheme::error);
    case StatutsPaiement::Couleur::avertissement:
        return QColor::fromRgb(ModuleTheme::warning);
    case StatutsPaiement::Couleur::information:
        return QColor::fromRgb(ModuleTheme::information);
    case StatutsPaiement::Couleur::primaire:
        break;
    }
    return QColor::fromRgb(ModuleTheme::primary);
}

// Plain text is forced because these labels carry stored values: a reason typed as "<b>x</b>" must
// appear as typed instead of being read as markup. The label has no parent until a layout takes
// it, so the caller must add it to one.
QLabel* texte(const QString& nom, const QString& valeur, int taille = 11,
              QFont::Weight poids = QFont::Normal) {
    auto* l = new QLabel(valeur);
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FormStyle::appliquerPolice(l, taille, poids);
    return l;
}

// The title label is named after the card, for example "PaiementTimeline-titre", so the two names
// change together.
Card* carte(const QString& nom, const QString& titre) {
    auto* c = new Card;
    c->setObjectName(nom);
    c->contenu()->setSpacing(8);
    c->contenu()->addWidget(texte(nom + QStringLiteral("-titre"), titre, 13, QFont::Bold));
    return c;
}

// A bold label above its value; "-" for an empty value.
void ligneInformation(Card* c, const QString& libelle, const QString& valeur) {
    // The rows share one object name for labels and one for values, so a lookup by name has to
    // start from the right card and count rows.
    c->contenu()->addWidget(texte(QStringLiteral("paiement-details-libelle"), libelle, 10, QFont::Bold));
    auto* v =
        texte(QStringLiteral("paiement-details-valeur"), valeur.isEmpty() ? QStringLiteral("-") : valeur);
    FormStyle::appliquerCouleurTexte(v, QColor::fromRgb(ModuleTheme::onSurfaceVariant));
    c->contenu()->addWidget(v);
}

// What one load reads: the payment again (absent when it is gone) and its refunds.
struct LectureDetails {
    // Empty means that the reference no longer matched a payment, which is a normal result here
    // and not an error.
    std::optional<PaiementElectronique> paiement;
    QList<RemboursementPaiement> remboursements;
};

// A missing date gives an empty string, which ligneInformation() then shows as "-".
QString dateAnnulation(const std::optional<QDateTime>& date) {
    return date ? date->toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString();
}

} // namespace

// The payment is copied but the service is kept by reference, so it must outlive the page. The
// order in which pages join m_pile matters: the spinner is index 0 and the scroll area index 1,
// and actualiser() and construireCorps() select them by those numbers. The scaffold has to exist
// before any retranslation, since retranslate() sets its title.
PaiementElectroniqueDetailsPage::PaiementElectroniqueDetailsPage(const PaiementElectronique& paiement,
                                                                 PaiementElectroniqueService& service,
                                                                 QWidget* parent)
    : Page(parent), m_paiement(paiement), m_service(service) {
    setObjectName(QStringLiteral("paiement-electronique-details-page"));
    auto* racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    m_pile = new QStackedWidget;
    m_cadre = new ZelvanModuleScaffold(QString(), m_pile);
    m_cadre->setBackHandler([this] { terminer(); });
    racine->addWidget(m_cadre);
    auto* attente = new QWidget;
    auto* col = new QVBoxLayout(attente);
    auto* progression = new CircularProgress;
    progression->setObjectName(QStringLiteral("paiement-details-chargement"));
    col->addStretch(1);
    col->addWidget(progression, 0, Qt::AlignCenter);
    col->addStretch(1);
    m_pile->addWidget(attente);
    m_defilement = new QScrollArea;
    m_defilement->setObjectName(QStringLiteral("paiement-details-corps"));
    m_defilement->setWidgetResizable(true);
    m_defilement->setFrameShape(QFrame::NoFrame);
    m_pile->addWidget(m_defilement);
    connectRetranslation();
    actualiser();
}

QString PaiementElectroniqueDetailsPage::formaterMontant(double montant) {
    return DisplayFormats::montantEntier(montant) + QStringLiteral(" FCFA");
}

QString PaiementElectroniqueDetailsPage::formaterDateCreation(const PaiementElectronique& paiement) {
    QString texteDate = paiement.dateCreation.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // QDateTime stops at milliseconds, so the remaining microseconds are appended, padded to three
    // digits to keep their place value: 09.120 with 45 gives "09.120045", where an unpadded 45
    // would read as 450. Zero adds nothing, leaving "09.120".
    if (paiement.microsCreation != 0)
        texteDate += QStringLiteral("%1").arg(paiement.microsCreation, 3, 10, QLatin1Char('0'));
    return texteDate;
}

// The comparison ignores case, but a code outside the three comes back as it was stored, not in
// its upper-cased form.
QString PaiementElectroniqueDetailsPage::libelleMode(const QString& mode, bool francais) {
    const QString code = mode.toUpper();
    if (code == ModesPaiement::orangeMoney)
        return QStringLiteral("Orange Money");
    if (code == ModesPaiement::mtnMobileMoney)
        return QStringLiteral("MTN Mobile Money");
    if (code == ModesPaiement::carteBancaire)
        return francais ? QStringLiteral("Carte bancaire") : QStringLiteral("Bank card");
    return mode;
}

// Any one trace of a cancellation is enough, whatever the status says: a payment with a
// cancellation date counts even if its status differs. Reason and user are trimmed first, so a
// field holding only spaces is no trace. timeline() is stricter and looks at the status alone.
bool PaiementElectroniqueDetailsPage::estAnnule(const PaiementElectronique& p) {
    return p.statut == StatutsPaiement::annule || p.dateAnnulation.has_value() ||
           !p.motifAnnulation.trimmed().isEmpty() || !p.utilisateurAnnulation.trimmed().isEmpty();
}

// Events come out in a fixed order, not sorted by date: creation, confirmation, refunds in the
// order of the list, then the full-refund mark. A rembourse payment with refunds of 2000 and 3000
// gives five entries: created, confirmed, "2000 FCFA", "3000 FCFA", full refund. A status that
// matches none of the tests gives the creation entry plus the refunds.
QList<PaiementElectroniqueDetailsPage::EvenementTimeline>
PaiementElectroniqueDetailsPage::timeline(const PaiementElectronique& p,
                                          const QList<RemboursementPaiement>& remboursements, bool francais) {
    // This method is static and so cannot ask the page for its language; the flag comes in as an
    // argument. The accented literals need fromUtf8().
    const auto selonLangue = [francais](const char* fr, const char* en) {
        return QString::fromUtf8(francais ? fr : en);
    };
    QList<EvenementTimeline> evenements{
        {selonLangue("Paiement créé", "Payment created"), Glyphes::Glyphe::Plus}};
    // Cancellation closes the story: the early return leaves two entries and skips confirmation
    // and refunds, even when the list holds some.
    if (p.statut == StatutsPaiement::annule) {
        evenements << EvenementTimeline{selonLangue("Paiement annulé", "Payment cancelled"),
                                        Glyphes::Glyphe::Annuler};
        return evenements;
    }
    if (p.statut == StatutsPaiement::reussi || p.statut == StatutsPaiement::partiellementRembourse ||
        p.statut == StatutsPaiement::rembourse)
        evenements << EvenementTimeline{selonLangue("Paiement confirmé", "Payment confirmed"),
                                        Glyphes::Glyphe::ValiderCercle};
    for (const auto& r : remboursements)
        evenements << EvenementTimeline{selonLangue("Remboursement : ", "Refund: ") +
                                            formaterMontant(r.montant),
                                        Glyphes::Glyphe::FlecheDouble};
    if (p.statut == StatutsPaiement::rembourse)
        evenements << EvenementTimeline{selonLangue("Remboursement total", "Full refund"),
                                        Glyphes::Glyphe::ListeCochee};
    return evenements;
}

// Shows the spinner, then reads in the background. The work lambda captures the service and its
// own copy of the reference, not the page, so it reads no member that the interface may be
// changing. Every change to the page's state happens in the two callbacks.
void PaiementElectroniqueDetailsPage::actualiser() {
    m_chargement = true;
    m_pile->setCurrentIndex(0);
    const QString reference = m_paiement.reference;
    BackgroundTask::lancer<LectureDetails>(
        this,
        [&service = m_service, reference] {
            LectureDetails l;
            // Both reads travel in one result. If the second throws, the first is dropped with it,
            // so the page does not combine a new payment with an old refund list.
            l.paiement = service.recupererParReference(reference);
            l.remboursements = service.listerRemboursements(reference);
            return l;
        },
        [this](const LectureDetails& l) {
            // When the payment is gone, the last known copy stays on screen, while the refunds are
            // replaced in either case.
            if (l.paiement)
                m_paiement = *l.paiement;
            m_remboursements = l.remboursements;
            m_chargement = false;
            construireCorps();
        },
        [this](std::exception_ptr erreur) {
            // What the page showed stays; the bar says the refresh failed.
            m_chargement = false;
            // The rebuild is needed even though the data did not change, because construireCorps()
            // is what replaces the spinner. If the very first load fails, the body shows the
            // payment given to the constructor and an empty refund list.
            construireCorps();
            MessageBar::show(this,
                             selon("Actualisation impossible : ", "Unable to refresh: ") +
                                 BackgroundTask::message(erreur),
                             MessageBar::Kind::Error);
        });
}

// The body is left alone during a load, because construireCorps() would bring it forward and hide
// the spinner too early. Nothing is lost: the end of the load builds it in the language then
// current.
void PaiementElectroniqueDetailsPage::retranslate() {
    m_cadre->setTitle(selon("Détails du paiement", "Payment details"));
    if (!m_chargement)
        construireCorps();
}

// Builds a new widget tree on each call instead of updating labels, so no member may keep a
// pointer into the body. It reads the members as they stand and starts no load. Refunds and
// timeline both come from m_remboursements, so that list must be assigned before the call.
void PaiementElectroniqueDetailsPage::construireCorps() {
    const bool fr = francais();
    const PaiementElectronique& p = m_paiement;
    const QColor couleur = couleurStatut(p.statut);
    const QString dateCreation = formaterDateCreation(p);

    auto* corps = new QWidget;
    auto* colonne = new QVBoxLayout(corps);
    colonne->setContentsMargins(16, 16, 16, 16);
    colonne->setSpacing(12);

    // PaiementDetailsHeader
    auto* entete = new Card;
    entete->setObjectName(QStringLiteral("PaiementDetailsHeader"));
    auto* icone = new QLabel;
    icone->setObjectName(QStringLiteral("paiement-details-icone"));
    icone->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Portefeuille, couleur, 48));
    entete->contenu()->addWidget(icone, 0, Qt::AlignCenter);
    auto* montant =
        texte(QStringLiteral("paiement-details-montant"), formaterMontant(p.montant), 24, QFont::Bold);
    montant->setAlignment(Qt::AlignCenter);
    entete->contenu()->addWidget(montant);
    auto* puce = new StatusChip(StatutsPaiement::libelle(p.statut, fr), couleur);
    puce->setObjectName(QStringLiteral("paiement-details-statut"));
    entete->contenu()->addWidget(puce, 0, Qt::AlignCenter);
    auto* mode = texte(QStringLiteral("paiement-details-mode"), libelleMode(p.modePaiement, fr));
    mode->setAlignment(Qt::AlignCenter);
    entete->contenu()->addWidget(mode);
    auto* date = texte(QStringLiteral("paiement-details-date"), dateCreation, 9);
    date->setAlignment(Qt::AlignCenter);
    entete->contenu()->addWidget(date);
    colonne->addWidget(entete);

    // PaiementInformationsCard
    auto* infos = carte(QStringLiteral("PaiementInformationsCard"), selon("Informations", "Information"));
    ligneInformation(infos, selon("Référence paiement", "Payment reference"), p.reference);
    ligneInformation(infos, selon("Référence vente", "Sale reference"), p.venteReference);
    // Mode and status appear here as stored codes, whereas the header shows their readable labels.
    ligneInformation(infos, selon("Mode de paiement", "Payment method"), p.modePaiement);
    ligneInformation(infos, selon("Montant", "Amount"), formaterMontant(p.montant));
    ligneInformation(infos, selon("Statut", "Status"), p.statut);
    ligneInformation(infos, QStringLiteral("Date"), dateCreation);
    // A blank note leaves no row at all, unlike the other fields, which show "-" when empty.
    if (!p.observation.trimmed().isEmpty())
        ligneInformation(infos, selon("Observation", "Note"), p.observation.trimmed());
    colonne->addWidget(infos);

    // PaiementOperateurCard
    auto* operateur = carte(QStringLiteral("PaiementOperateurCard"), selon("Opérateur", "Operator"));
    ligneInformation(operateur, selon("Opérateur", "Operator"), p.modePaiement);
    ligneInformation(operateur, selon("Numéro opérateur", "Operator number"),
                     selon("À renseigner via l’API", "To be provided by the API"));
    // An absent operator reference and an empty one look the same: both end up as "-".
    ligneInformation(operateur, selon("Référence opérateur", "Operator reference"),
                     p.referenceOperateur.value_or(QString()));
    ligneInformation(operateur, selon("Canal", "Channel"), QStringLiteral("QR code"));
    colonne->addWidget(operateur);

    // PaiementUtilisateurCard
    auto* utilisateur = carte(QStringLiteral("PaiementUtilisateurCard"), selon("Utilisateur", "User"));
    ligneInformation(utilisateur, selon("Utilisateur", "User"), p.utilisateurNom);
    ligneInformation(utilisateur, selon("Entreprise", "Company"),
                     selon("Entreprise active", "Active company"));
    ligneInformation(utilisateur, selon("Établissement actif", "Active establishment"),
                     selon("Établissement actif", "Active establishment"));
    ligneInformation(utilisateur, QStringLiteral("Date"), dateCreation);
    colonne->addWidget(utilisateur);

    // PaiementRemboursementsCard
    auto* remboursements = carte(QStringLiteral("PaiementRemboursementsCard"),
                                 selon("Historique des remboursements", "Refund history"));
    // Raw amounts are added and rounded once for display, so the total can differ from the sum of
    // the lines shown: two refunds of 100.4 read "100 FCFA" each, while their total of 200.8 reads
    // "201 FCFA". With no refund the total line still appears, at zero.
    double total = 0;
    if (m_remboursements.isEmpty()) {
        remboursements->contenu()->addWidget(
            texte(QStringLiteral("paiement-details-sans-remboursement"),
                  selon("Aucun remboursement enregistré.", "No refund recorded.")));
    }
    for (const auto& r : std::as_const(m_remboursements)) {
        total += r.montant;
        auto* ligne = new QWidget;
        ligne->setObjectName(QStringLiteral("paiement-details-remboursement"));
        auto* h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 0, 0, 0);
        auto* ic = new QLabel;
        ic->setPixmap(
            Glyphes::pixmap(Glyphes::Glyphe::FlecheDouble, QColor::fromRgb(ModuleTheme::primary), 20));
        h->addWidget(ic);
        auto* v = new QVBoxLayout;
        v->addWidget(texte(QStringLiteral("paiement-details-remboursement-montant"),
                           formaterMontant(r.montant), 11, QFont::Bold));
        v->addWidget(texte(QStringLiteral("paiement-details-remboursement-motif"),
                           r.motif.isEmpty() ? selon("Sans motif", "No reason") : r.motif, 10));
        // The stretch lets amount and reason take the free width, which pushes the status to the
        // right edge.
        h->addLayout(v, 1);
        h->addWidget(texte(QStringLiteral("paiement-details-remboursement-statut"), r.statut, 10));
        remboursements->contenu()->addWidget(ligne);
    }
    auto* separateur = new QFrame;
    separateur->setFrameShape(QFrame::HLine);
    separateur->setProperty("moduleRole", QStringLiteral("divider"));
    remboursements->contenu()->addWidget(separateur);
    auto* totalTexte =
        texte(QStringLiteral("paiement-details-total-rembourse"),
              selon("Total remboursé : ", "Total refunded: ") + formaterMontant(total), 11, QFont::Bold);
    totalTexte->setAlignment(Qt::AlignRight);
    remboursements->contenu()->addWidget(totalTexte);
    colonne->addWidget(remboursements);

    // PaiementAnnulationCard
    auto* annulation = carte(QStringLiteral("PaiementAnnulationCard"), selon("Annulation", "Cancellation"));
    if (estAnnule(p)) {
        const QColor orangeFonce(0xBF, 0x36, 0x0C);
        auto* h = new QHBoxLayout;
        auto* ic = new QLabel;
        ic->setPixmap(Glyphes::pixmap(Glyphes::Glyphe::Annuler, orangeFonce, 20));
        h->addWidget(ic);
        auto* mot =
            texte(QStringLiteral("paiement-details-annule"), selon("Annulé", "Cancelled"), 11, QFont::Bold);
        FormStyle::appliquerCouleurTexte(mot, orangeFonce);
        h->addWidget(mot, 1);
        annulation->contenu()->addLayout(h);
        ligneInformation(annulation, QStringLiteral("Date"), dateAnnulation(p.dateAnnulation));
        ligneInformation(annulation, selon("Motif", "Reason"), p.motifAnnulation.trimmed());
        ligneInformation(annulation, selon("Utilisateur", "User"), p.utilisateurAnnulation.trimmed());
    } else {
        annulation->contenu()->addWidget(texte(QStringLiteral("paiement-details-sans-annulation"),
                                               selon("Aucune annulation", "No cancellation")));
    }
    colonne->addWidget(annulation);

    // PaiementTimeline
    auto* chronologie = carte(QStringLiteral("PaiementTimeline"), selon("Chronologie", "Timeline"));
    const auto evenements = timeline(p, m_remboursements, fr);
    auto* grille = new QGridLayout;
    grille->setHorizontalSpacing(12);
    grille->setVerticalSpacing(0);
    // Event i sits in grid row 2*i and its connector in row 2*i + 1. Three events therefore use
    // rows 0, 2 and 4, with connectors in rows 1 and 3; the last event has none below it. The zero
    // vertical spacing set above keeps the layout from adding gaps between icons and connectors.
    for (int i = 0; i < evenements.size(); ++i) {
        auto* ic = new QLabel;
        ic->setPixmap(Glyphes::pixmap(evenements.at(i).glyphe, QColor::fromRgb(ModuleTheme::primary), 24));
        grille->addWidget(ic, 2 * i, 0, Qt::AlignCenter);
        grille->addWidget(
            texte(QStringLiteral("paiement-details-evenement"), evenements.at(i).titre, 11, QFont::Bold),
            2 * i, 1);
        if (i + 1 < evenements.size()) {
            auto* lien = new QFrame;
            lien->setFixedSize(2, 32);
            lien->setStyleSheet(
                QStringLiteral("background: %1;").arg(ModuleTheme::css(ModuleTheme::primary)));
            grille->addWidget(lien, 2 * i + 1, 0, Qt::AlignHCenter);
        }
    }
    grille->setColumnStretch(1, 1);
    chronologie->contenu()->addLayout(grille);
    colonne->addWidget(chronologie);

    // PaiementActionsBar
    auto* actions = new QWidget;
    actions->setObjectName(QStringLiteral("PaiementActionsBar"));
    auto* barre = new QHBoxLayout(actions);
    barre->addStretch(1);
    // Captures by reference, which holds because it is called only while this function runs.
    // Buttons appear in the order of the calls.
    const auto bouton = [&](const QString& nom, const QString& libelle, Glyphes::Glyphe glyphe) {
        auto* b = new ZelvanButton(ZelvanButton::Genre::Contour, libelle);
        b->setObjectName(nom);
        b->setIcone(glyphe);
        b->setAccessibleName(libelle);
        barre->addWidget(b);
        return b;
    };
    auto* reimprimer = bouton(QStringLiteral("paiement-details-reimprimer"), selon("Réimprimer", "Reprint"),
                              Glyphes::Glyphe::Imprimante);
    connect(reimprimer, &QPushButton::clicked, this, [this] {
        MessageBar::show(this, selon("La réimpression est disponible depuis l’historique des paiements.",
                                     "Reprint is available from the payment history."));
    });
    auto* rembourser = bouton(QStringLiteral("paiement-details-rembourser"), selon("Rembourser", "Refund"),
                              Glyphes::Glyphe::FlecheDouble);
    // The status decides whether the button can be pressed, yet a click only tells the user where
    // to go.
    rembourser->setEnabled(StatutsPaiement::remboursable(p.statut));
    connect(rembourser, &QPushButton::clicked, this, [this] {
        MessageBar::show(this, selon("Le remboursement est disponible depuis l’historique des paiements.",
                                     "Refund is available from the payment history."));
    });
    auto* exporter = bouton(QStringLiteral("paiement-details-exporter"), selon("Exporter", "Export"),
                            Glyphes::Glyphe::FlecheSortieDiagonale);
    connect(exporter, &QPushButton::clicked, this, [this] {
        MessageBar::show(this, selon("L’export est disponible depuis l’historique des paiements.",
                                     "Export is available from the payment history."));
    });
    auto* rafraichir = bouton(QStringLiteral("paiement-details-actualiser"), selon("Actualiser", "Refresh"),
                              Glyphes::Glyphe::Actualiser);
    // Goes through actualiser(), not straight to construireCorps(): a direct rebuild would delete
    // this button while its own click is still being handled.
    connect(rafraichir, &QPushButton::clicked, this, [this] { actualiser(); });
    barre->addStretch(1);
    colonne->addWidget(actions);
    colonne->addStretch(1);

    // A readable column on wide screens, centred.
    corps->setMaximumWidth(largeurMax);
    auto* conteneur = new QWidget;
    auto* centre = new QHBoxLayout(conteneur);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(0);
    centre->addWidget(corps, 1);
    centre->addStretch(0);
    // The scroll area takes ownership of the new body and deletes the previous one, so repeated
    // refreshes do not pile up widgets.
    m_defilement->setWidget(conteneur);
    // Ends the loading display. Both callbacks of actualiser() rely on this line to leave the
    // spinner.
    m_pile->setCurrentIndex(1);
}

} // namespace zelvan
