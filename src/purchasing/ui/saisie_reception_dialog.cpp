/*
 * Builds and runs the form for one received product and turns its fields into a SaisieReception.
 * The constructor lays out the fields and prefills them from the edited line, the GS1 reading or
 * the product. From then on a change of lot text or expiry date goes through maj(), which redraws
 * the date, the existing-lot note and the expired-date warning. The expiry date lives in
 * m_peremption, not in its field, so setPeremption() is the way to change it. valider() checks the
 * input, and the result stays empty until it succeeds.
 */
#include "purchasing/ui/saisie_reception_dialog.h"

#include "catalogue/ui/services_formulaire_produit.h"
#include "purchasing/achat_service.h"
#include "purchasing/ui/choix_date_achat.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/form_style.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/layout/responsive_row.h"
#include "ui/page.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

namespace zelvan {

namespace {

const QColor kBleuClair(0xE3, 0xF2, 0xFD);
const QColor kRougeClair(0xFF, 0xEB, 0xEE);

// Plain text keeps supplier and lot data from being interpreted as rich text. The label has no
// parent until a layout takes it.
QLabel* texte(const QString& nom) {
    auto* l = new QLabel;
    l->setObjectName(nom);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

} // namespace

// The product and the lots are copied, so the dialog does not depend on the caller's lists while
// it is open. Today's date is passed in and stays fixed for the dialog's lifetime.
SaisieReceptionDialog::SaisieReceptionDialog(const Produit& produit,
                                             const std::optional<LignePanierAchat>& ligne,
                                             const std::optional<Gs1ScanResult>& gs1, const QList<Lot>& lots,
                                             const std::optional<QString>& fournisseurNom,
                                             const QDate& aujourdhui, QWidget* parent)
    : FormDialog(QStringLiteral("reception-saisie"), produit.nom, 420, parent), m_produit(produit),
      m_lots(lots), m_aujourdhui(aujourdhui) {
    // A missing name and a blank one both end up empty and show as not provided.
    const QString nom = fournisseurNom.value_or(QString()).trimmed();
    auto* fournisseur = texte(QStringLiteral("reception-saisie-fournisseur"));
    fournisseur->setText(Page::selon("Fournisseur : ", "Supplier: ") +
                         (nom.isEmpty() ? Page::selon("Non renseigné", "Not provided") : nom));
    corps()->addWidget(fournisseur);

    m_quantite = new TextField;
    m_quantite->setObjectName(QStringLiteral("reception-saisie-quantite"));
    m_quantite->setLibelle(Page::selon("Quantité", "Quantity"));
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_prix = new TextField;
    m_prix->setObjectName(QStringLiteral("reception-saisie-prix"));
    m_prix->setLibelle(Page::selon("Prix d’achat", "Purchase price"));
    m_prix->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_rangee = new ResponsiveRow(largeurChampsCoteACote);
    m_rangee->ajouter(m_quantite);
    m_rangee->ajouter(m_prix);
    corps()->addWidget(m_rangee);

    // The edited line first, then the GS1 reading, for the lot data; whatever the product,
    // though only a lot-tracked one shows and checks them.
    m_quantite->setText(ligne ? DisplayFormats::saisie(ligne->quantiteX2.enUnites()) : QStringLiteral("1"));
    m_prix->setText(DisplayFormats::saisie(ligne ? ligne->prixAchatUnitaire : produit.prixAchat));
    // An edited line wins even when its lot number is empty; the GS1 number serves only when there
    // is no line.
    const QString lot = ligne ? ligne->numeroLot : gs1 ? gs1->numeroLot.value_or(QString()) : QString();
    // Unlike the lot number, the date falls back on the GS1 reading when the edited line carries
    // none. With neither, it stays unset.
    m_peremption = ligne && ligne->datePeremptionLot ? ligne->datePeremptionLot
                   : gs1                             ? gs1->datePeremption
                                                     : std::nullopt;

    // For a product without lot tracking these widgets are never created and their pointers stay
    // null, so the other methods test m_lot, m_accepter or suiviLots before using them.
    if (produit.suiviLots) {
        m_lot = new TextField;
        m_lot->setObjectName(QStringLiteral("reception-saisie-lot"));
        m_lot->setLibelle(Page::selon("Numéro du lot *", "Batch number *"));
        m_lot->setText(lot);
        corps()->addWidget(m_lot);
        // Connected after the prefill, because maj() uses the date field, the note and the
        // warning, which do not exist yet here.
        connect(m_lot, &TextField::texteModifie, this, [this] { maj(); });

        m_champPeremption = new ChampDate(true);
        m_champPeremption->setObjectName(QStringLiteral("reception-saisie-peremption"));
        m_champPeremption->setLibelle(Page::selon("Date de péremption", "Expiration date"));
        corps()->addWidget(m_champPeremption);
        // The field only asks for a choice or a clearing; the new date comes back to it through
        // setPeremption() and maj().
        connect(m_champPeremption, &ChampDate::choixDemande, this, [this] { choisirPeremption(); });
        connect(m_champPeremption, &ChampDate::effacementDemande, this,
                [this] { setPeremption(std::nullopt); });

        m_noteLot = texte(QStringLiteral("reception-saisie-lot-existant"));
        m_noteLot->setContentsMargins(10, 8, 10, 8);
        m_noteLot->setStyleSheet(StylesPages::fond(kBleuClair, 8));
        corps()->addWidget(m_noteLot);

        m_avertissement = new QFrame;
        m_avertissement->setObjectName(QStringLiteral("reception-saisie-perimee"));
        m_avertissement->setStyleSheet(StylesPages::carte(
            QStringLiteral("reception-saisie-perimee"), kRougeClair, 8, QColor::fromRgb(ModuleTheme::error)));
        auto* boite = new QVBoxLayout(m_avertissement);
        boite->setContentsMargins(10, 8, 10, 8);
        auto* alerte = texte(QStringLiteral("reception-saisie-perimee-texte"));
        alerte->setText(Page::selon("Attention : cette date de péremption est dépassée.",
                                    "Warning: this expiration date has passed."));
        FormStyle::appliquerPolice(alerte, 10.5, QFont::Bold);
        FormStyle::appliquerCouleurTexte(alerte, QColor::fromRgb(ModuleTheme::error));
        boite->addWidget(alerte);
        // The switch has no connection: its state is read when the form is validated.
        m_accepter = new SwitchRow;
        m_accepter->setObjectName(QStringLiteral("reception-saisie-accepter"));
        m_accepter->setTitre(Page::selon("Accepter exceptionnellement", "Accept exceptionally"));
        m_accepter->setSousTitre(Page::selon("Sinon, corrigez la date avant de continuer.",
                                             "Otherwise, correct the date before continuing."));
        boite->addWidget(m_accepter);
        corps()->addWidget(m_avertissement);
    }
    setBoutons(QStringLiteral("reception-saisie-annuler"), Page::selon("Annuler", "Cancel"),
               QStringLiteral("reception-saisie-ajouter"), Page::selon("Ajouter", "Add"));
    validerSurEntree(m_quantite);
    validerSurEntree(m_prix);
    // Shows the state of the prefilled lot and date before the dialog opens; no resizing takes
    // place yet, as it is not visible.
    maj();
}

void SaisieReceptionDialog::maj() {
    if (!m_produit.suiviLots) {
        return;
    }
    m_champPeremption->setDate(m_peremption);
    const std::optional<Lot> existant = lotExistant();
    m_noteLot->setVisible(existant.has_value());
    if (existant) {
        m_noteLot->setText(
            Page::selon("Lot existant · Quantité actuelle : ", "Existing batch · Current quantity: ") +
            DisplayFormats::decimal(existant->quantiteDisponible));
    }
    m_avertissement->setVisible(perimee());
    // The notes come and go: the dialog takes the height they need.
    if (isVisible()) {
        adjustSize();
    }
}

// Typing " ab12 " finds a lot numbered "AB12". Blank input, or no lot field, returns nothing
// before the search, so it cannot match a stored lot whose number is blank.
std::optional<Lot> SaisieReceptionDialog::lotExistant() const {
    const QString saisi = m_lot ? m_lot->text().trimmed().toLower() : QString();
    if (saisi.isEmpty()) {
        return std::nullopt;
    }
    for (const Lot& l : m_lots) {
        if (l.numeroLot.trimmed().toLower() == saisi) {
            return l;
        }
    }
    return std::nullopt;
}

// The comparison is strict: a lot that expires today is still good, one that expired yesterday is
// not. No date counts as not expired.
bool SaisieReceptionDialog::perimee() const {
    return m_peremption && *m_peremption < m_aujourdhui;
}

// An acceptance holds for one date only, so any new date or clearing unchecks the switch and a
// second expired date must be accepted again.
void SaisieReceptionDialog::setPeremption(const std::optional<QDate>& date) {
    m_peremption = date;
    if (m_accepter) {
        m_accepter->setChecked(false);
    }
    maj();
}

void SaisieReceptionDialog::choisirPeremption() {
    const QDate initiale = m_peremption.value_or(m_aujourdhui.addDays(30));
    // The answer may come after the dialog is gone, hence the guarded pointer. An answer without a
    // date leaves the current one as it is; clearing has its own signal.
    QPointer<SaisieReceptionDialog> moi(this);
    ouvrirChoixDateAchat(this, Page::selon("Date de péremption", "Expiration date"), initiale,
                         QDate(2000, 1, 1), QDate(2200, 1, 1), [moi](std::optional<QDate> date) {
                             if (moi && date) {
                                 moi->setPeremption(date);
                             }
                         });
}

// Every field is checked before returning, so all errors show at once, and an empty text clears
// the error of a field corrected since the last try.
void SaisieReceptionDialog::valider() {
    const std::optional<double> quantite = lireDecimalFormulaire(m_quantite->text());
    const std::optional<double> prix = lireDecimalFormulaire(m_prix->text());
    QString erreurQuantite;
    // The order matters: the later tests read the value, so an unreadable one must stop here. Next
    // comes the half-unit test: 1.25 doubled is 2.5, not whole, and is refused; 1.5 doubled is 3
    // and passes, then is refused by the last test if the product is not sold in halves.
    if (!quantite || *quantite <= 0) {
        erreurQuantite = Page::selon("Quantité invalide", "Invalid quantity");
    } else if (*quantite * 2 != std::floor(*quantite * 2)) {
        // No purchase line holds it: refused here, before any line is built.
        erreurQuantite = QStringLiteral("Saisissez une quantité par demi-unités (1 ; 1,5 ; 2…).");
    } else if (!m_produit.venteDemiUnite && *quantite != std::floor(*quantite)) {
        erreurQuantite = AchatService::messageUnitesEntieres(m_produit.nom);
    }
    m_quantite->setErreur(erreurQuantite);
    // Zero is a valid price, for goods received free; a negative or unreadable one is not.
    m_prix->setErreur(prix && *prix >= 0 ? QString() : Page::selon("Prix invalide", "Invalid price"));
    if (m_lot) {
        m_lot->setErreur(m_lot->text().trimmed().isEmpty()
                             ? Page::selon("Le numéro du lot est obligatoire.", "Batch number is required.")
                             : QString());
    }
    // The error texts just set double as the verdict, so a new check only has to set its field's
    // error and be listed here.
    if (!m_quantite->erreur().isEmpty() || !m_prix->erreur().isEmpty() ||
        (m_lot && !m_lot->erreur().isEmpty())) {
        return;
    }
    // No error text is needed: the warning with its switch is already visible whenever the date
    // has passed. suiviLots is tested first because m_accepter is null without it.
    if (m_produit.suiviLots && perimee() && !m_accepter->isChecked()) {
        return;
    }
    // The lot number keeps the case typed, even when it matched an existing lot in another case. A
    // date prefilled from a scan is dropped for a product without lot tracking, since the user
    // never saw it.
    m_resultat = SaisieReception{*quantite, *prix, m_lot ? m_lot->text().trimmed() : QString(),
                                 m_produit.suiviLots ? m_peremption : std::nullopt};
    // The result is stored before this call, since code reacting to the closing may read
    // resultat() at once.
    accept();
}

} // namespace zelvan
