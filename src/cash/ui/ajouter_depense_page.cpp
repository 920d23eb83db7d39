/*
 * Builds the new expense form, checks what was typed and hands the expense to the service in a
 * background task. The constructor lays out the fields, retranslate fills their labels and
 * options, and majEtat adapts the page to the chosen payment mode and to a save in progress.
 * enregistrer validates, copies the fields into a NouvelleDepense, attaches the attempt's identity
 * and starts the task. The date is held in m_date, apart from the date field, because it also
 * carries a time of day.
 */
#include "cash/ui/ajouter_depense_page.h"

#include "cash/categories_depense.h"
#include "cash/depense_exception.h"
#include "cash/depense_service.h"
#include "core/horloge.h"
#include "core/uuid_local.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/amount_field.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
// Earliest day the date field accepts; the latest is the day the form was opened.
const QDate kPremierJour(2020, 1, 1);

} // namespace

// Texts that depend on the language are left to retranslate, and the default choices come last,
// once the fields and the save helper exist. The clock is kept by reference for choisirJour, so it
// must outlive the page, as must the service.
AjouterDepensePage::AjouterDepensePage(DepenseService& depenses, Horloge& horloge, QWidget* parent)
    : Page(parent), m_depenses(depenses), m_horloge(horloge) {
    setObjectName(QStringLiteral("ajouter-depense-page"));
    // The expense is dated the moment the form opened, to the second.
    const QDateTime ouverture = horloge.maintenant();
    // Milliseconds are dropped: a form opened at 14:05:09.730 dates its expense 14:05:09.
    // choisirJour cuts the time in the same way, so m_date holds whole seconds whichever path set
    // it.
    m_date = QDateTime(ouverture.date(),
                       QTime(ouverture.time().hour(), ouverture.time().minute(), ouverture.time().second()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(14);

    m_categorie = new SelectField;
    m_categorie->setObjectName(QStringLiteral("expense-category"));
    f->addWidget(m_categorie);
    m_montant = new AmountField;
    m_montant->setObjectName(QStringLiteral("expense-amount"));
    m_montant->setIconeDebut(G::Billets);
    m_montant->setIndication(QStringLiteral("Exemple : 15000"));
    m_montant->setSuffixe(QStringLiteral("FCFA"));
    // The hint only suggests a keyboard to the input method and filters nothing, so the rule below
    // has to judge whatever text arrives.
    m_montant->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_montant->setRegle([](const QString& texte) { return erreurMontant(texte); });
    f->addWidget(m_montant);
    m_description = new TextField;
    m_description->setObjectName(QStringLiteral("expense-description"));
    m_description->setIconeDebut(G::Document);
    // A description made of blanks counts as missing. The trimming serves this test alone;
    // enregistrer passes on the text as the field gives it.
    m_description->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty()
                   ? selon("La description est obligatoire.", "Description is required.")
                   : QString();
    });
    f->addWidget(m_description);
    m_beneficiaire = new TextField;
    m_beneficiaire->setObjectName(QStringLiteral("expense-beneficiary"));
    m_beneficiaire->setIconeDebut(G::Personne);
    f->addWidget(m_beneficiaire);
    m_mode = new SelectField;
    m_mode->setObjectName(QStringLiteral("expense-mode"));
    // The mode decides whether the cash notice shows, so each choice refreshes the page state.
    connect(m_mode, &SelectField::valeurChoisie, this, [this] { majEtat(); });
    f->addWidget(m_mode);

    m_especes = new Card;
    m_especes->setObjectName(QStringLiteral("expense-cash-card"));
    m_especes->setCouleurs(QColor(0xFF, 0xF3, 0xE0), QColor(0xEF, 0x6C, 0x00));
    m_especes->contenu()->setContentsMargins(14, 12, 14, 12);
    auto* ligne = new QHBoxLayout;
    auto* info = new IconView(G::Information, 22);
    info->setCouleur(QColor(0xEF, 0x6C, 0x00));
    ligne->addWidget(info, 0, Qt::AlignTop);
    m_texteEspeces = new StyledLabel;
    m_texteEspeces->setWordWrap(true);
    ligne->addWidget(m_texteEspeces, 1);
    m_especes->contenu()->addLayout(ligne);
    f->addWidget(m_especes);

    m_champDate = new ChampDate(false);
    m_champDate->setObjectName(QStringLiteral("expense-date"));
    m_champDate->setPlage(kPremierJour, m_date.date());
    m_champDate->setDate(m_date.date());
    connect(m_champDate, &ChampDate::dateChoisie, this, &AjouterDepensePage::choisirJour);
    f->addWidget(m_champDate);
    m_observation = new ChampMultiligne(3);
    m_observation->setObjectName(QStringLiteral("expense-note"));
    f->addWidget(m_observation);

    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("expense-save"));
    m_bouton->setMinimumHeight(52);
    m_bouton->setIcone(G::Enregistrer);
    connect(m_bouton, &QPushButton::clicked, this, &AjouterDepensePage::enregistrer);
    f->addWidget(m_bouton);
    f->addStretch(1);
    // Made after the button, which it takes by reference. Its callback is majEtat, which locks the
    // fields and changes the button's text according to enCours().
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_bouton, [this] { majEtat(); });

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
    // Option values are codes, not labels, so this default is the same in both display languages.
    m_categorie->setValeur(QStringLiteral("Dépenses diverses"));
    m_mode->setValeur(CategoriesDepense::especes);
    majEtat();
}

// EnregistrementFormulaire is only forward-declared in the header; the unique_ptr needs its full
// type, included here.
AjouterDepensePage::~AjouterDepensePage() = default;

// The null test matters while the page is being built: the mode field is already connected to
// majEtat, which calls this, before m_sauvegarde exists.
bool AjouterDepensePage::enCours() const {
    return m_sauvegarde && m_sauvegarde->enCours();
}

// Shared by the field's rule and by callers without a page, hence static. It returns the first
// message that applies.
QString AjouterDepensePage::erreurMontant(const QString& texte) {
    QString reste = texte.trimmed();
    reste.remove(QLatin1Char(' '));
    // A missing amount gets its own message: blanks alone are reported as required, whereas "0" or
    // a negative amount is told to be above zero. The stripped copy serves this test only; the
    // number is read from the original text.
    if (reste.isEmpty())
        return selon("Le montant est obligatoire.", "Amount is required.");
    const auto montant = AmountField::lire(texte);
    if (!montant || *montant <= 0.0)
        return selon("Saisissez un montant supérieur à zéro.", "Enter an amount greater than zero.");
    return {};
}

// Rebuilds each text that depends on the language. The options pair a translated label with an
// unchanging code, so what is saved does not vary with the language.
void AjouterDepensePage::retranslate() {
    m_cadre->setTitle(selon("Nouvelle dépense", "New expense"));
    QList<QPair<QString, QVariant>> categories;
    for (const QString& code : CategoriesDepense::codes())
        categories << qMakePair(CategoriesDepense::libelle(code, Page::francais()), QVariant(code));
    m_categorie->setOptions(categories);
    m_categorie->setLibelle(selon("Catégorie", "Category"));
    QList<QPair<QString, QVariant>> modes;
    for (const QString& mode : CategoriesDepense::modesPaiement())
        modes << qMakePair(CategoriesDepense::libelleMode(mode, Page::francais()), QVariant(mode));
    m_mode->setOptions(modes);
    m_mode->setLibelle(selon("Mode de paiement", "Payment method"));
    m_montant->setLibelle(selon("Montant", "Amount"));
    m_description->setLibelle(QStringLiteral("Description"));
    m_description->setIndication(selon("Exemple : achat de carburant", "Example: fuel purchase"));
    m_beneficiaire->setLibelle(selon("Bénéficiaire", "Beneficiary"));
    m_beneficiaire->setIndication(selon("Facultatif", "Optional"));
    m_texteEspeces->setText(selon("Une sortie sera automatiquement enregistrée dans la caisse ouverte.",
                                  "A cash outflow will be automatically recorded in the open register."));
    m_champDate->setLibelle(selon("Date de la dépense", "Expense date"));
    m_champDate->activerCalendrier(selon("Sélectionner la date de la dépense", "Select the expense date"));
    m_champDate->retraduire();
    m_observation->setLibelle(selon("Observation (facultatif)", "Note (optional)"));
    // An error already on display was worded in the former language, so its field is validated
    // again to renew the message. Fields without an error are left alone, otherwise a language
    // change would mark a form the user has not yet filled in.
    for (TextField* champ : {static_cast<TextField*>(m_montant), m_description})
        if (!champ->erreur().isEmpty())
            champ->valider();
    // The button's text depends on the save state as well as the language, so it is set there and
    // not above.
    majEtat();
}

// Derives the page state afresh from the mode and the save helper, so it can be called at any time
// and in any order.
void AjouterDepensePage::majEtat() {
    const bool occupe = enCours();
    m_especes->setVisible(m_mode->valeur().toString() == CategoriesDepense::especes);
    // The task works on a copy of the entry, so edits made during a save would not reach it; the
    // fields are locked until it ends.
    for (QWidget* w : {static_cast<QWidget*>(m_categorie), static_cast<QWidget*>(m_montant),
                       static_cast<QWidget*>(m_description), static_cast<QWidget*>(m_beneficiaire),
                       static_cast<QWidget*>(m_mode), static_cast<QWidget*>(m_champDate),
                       static_cast<QWidget*>(m_observation)})
        w->setEnabled(!occupe);
    m_bouton->setText(occupe ? selon("Enregistrement…", "Saving…")
                             : selon("Enregistrer la dépense", "Save expense"));
    m_bouton->setAccessibleName(m_bouton->text());
}

// The date field gives a day without a time, so the time comes from the clock. Picking 3 March at
// 16:20:05 gives 3 March 16:20:05, even if the form was opened at 14:05.
void AjouterDepensePage::choisirJour(const QDate& jour) {
    const QTime heure = m_horloge.maintenant().time();
    m_date = QDateTime(jour, QTime(heure.hour(), heure.minute(), heure.second()));
    m_champDate->setDate(jour);
}

// Compares the seven fields that enregistrer fills from the form. The attempt's identity is left
// out, since it is not part of what the user entered. A field added to the form must be added here
// too, or changing it alone would still pass for the same expense.
bool AjouterDepensePage::memeSaisie(const NouvelleDepense& a, const NouvelleDepense& b) {
    return a.beneficiaire == b.beneficiaire && a.categorie == b.categorie && a.dateDepense == b.dateDepense &&
           a.description == b.description && a.modePaiement == b.modePaiement && a.montant == b.montant &&
           a.observation == b.observation;
}

void AjouterDepensePage::enregistrer() {
    // Guards direct calls to this public method as well as clicks on the button.
    if (enCours())
        return;
    // Both checks run before either result is tested, so that two faulty fields show their errors
    // together. Joined in one && expression, a bad amount would hide the missing description.
    const bool montantOk = m_montant->valider();
    const bool descriptionOk = m_description->valider();
    if (!montantOk || !descriptionOk)
        return;
    NouvelleDepense d;
    d.beneficiaire = m_beneficiaire->text();
    d.categorie = m_categorie->valeur().toString();
    d.dateDepense = m_date;
    d.description = m_description->text();
    d.modePaiement = m_mode->valeur().toString();
    // The rule has just refused text that gives no number, so the fallback only keeps the
    // expression from dereferencing an empty optional.
    d.montant = AmountField::lire(m_montant->text()).value_or(0.0);
    d.observation = m_observation->text();
    // The same entry tried again keeps its attempt's identity, so that an attempt whose
    // outcome the page could not learn is never recorded twice; any change makes it another
    // expense. The number itself is taken when the expense is recorded.
    if (!m_tentative || !memeSaisie(m_tentative->saisie, d))
        m_tentative = Tentative{d, genererUuidLocal()};
    // If saving 15000 fails and the button is pressed again unchanged, the same identity is sent;
    // with 16000 instead, a new one is. The stored entry was copied before this assignment, so it
    // carries no identity itself.
    d.tentative = m_tentative->identite;
    DepenseService& service = m_depenses;
    // The task captures the service by reference and the entry by value. It does not capture the
    // page, whose widgets must not be touched from another thread.
    m_sauvegarde->lancerEnTache<Depense>(
        [&service, d] {
            try {
                return service.ajouterDepense(d);
            } catch (const DepenseDejaEnregistreeException& deja) {
                // An earlier attempt with this identity did reach the records. Its expense is
                // returned as the result, so the user sees an ordinary success and not an error.
                // Other exceptions are not caught here.
                return deja.depense();
            }
        },
        [this](const Depense&) -> EnregistrementFormulaire::Issue {
            MessageBar::show(this, selon("Dépense enregistrée.", "Expense saved."),
                             MessageBar::Kind::Success);
            return QVariant(true);
        });
}

} // namespace zelvan
