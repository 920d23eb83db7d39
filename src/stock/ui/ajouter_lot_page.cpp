/*
 * Builds the form that turns typed fields into a Lot and hands it to the lot service. The body is
 * a stack of three views (waiting, load error, form), and afficher() picks one from the loading
 * flag, the stored error and the product list. The constructor starts a background read of the
 * products; its result or failure ends in produitsCharges(), which refills the selector. Saving
 * runs the field rules, builds the lot on the UI thread and writes it in a task, while
 * m_enregistrement blocks a second save and the date picker. The chosen product and the three
 * dates live in members, and the widgets only mirror them.
 */
#include "stock/ui/ajouter_lot_page.h"

#include "catalogue/produit_service.h"
#include "core/horloge.h"
#include "core/message_erreur_application_service.h"
#include "core/permission_refusee_exception.h"
#include "stock/lot_exception.h"
#include "stock/lot_service.h"
#include "stock/statuts_lot.h"
#include "stock/ui/affichage_lots.h"
#include "stock/ui/vue_icone_stock.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_date.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// First and last day that the calendar of choisirDate() offers. setDate() does not check them, so
// a date set from code may lie outside.
const QDate kPremierJour(1900, 1, 1);
const QDate kDernierJour(2200, 1, 1);
} // namespace

// The entry date starts as the clock's present moment, time of day included; it becomes a midnight
// only when setDate() receives a day.
AjouterLotPage::AjouterLotPage(LotService& lots, ProduitService& produits, Horloge& horloge, QWidget* parent)
    : Page(parent), m_lots(lots), m_produitsService(produits), m_horloge(horloge),
      m_dateEntree(horloge.maintenant()) {
    setObjectName(QStringLiteral("ajouter-lot-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_etats = new QStackedWidget;

    // The order of the addWidget() calls on m_etats fixes the indexes that afficher() uses: 0 for
    // waiting, 1 for the load error, 2 for the form. Inserting a view between them means changing
    // the numbers there too.
    auto* attente = new QWidget;
    auto* va = new QVBoxLayout(attente);
    va->addWidget(new CircularProgress(44), 0, Qt::AlignCenter);
    m_etats->addWidget(attente);

    auto* erreur = new QWidget;
    auto* ve = new QVBoxLayout(erreur);
    ve->addStretch(1);
    m_texteErreur = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_texteErreur->setObjectName(QStringLiteral("lot-form-load-error"));
    m_texteErreur->setAlignment(Qt::AlignCenter);
    m_texteErreur->setWordWrap(true);
    ve->addWidget(m_texteErreur);
    m_reessayer = new OutlinedButton;
    m_reessayer->setObjectName(QStringLiteral("lot-form-retry"));
    m_reessayer->setIcone(Glyphes::Glyphe::Actualiser);
    connect(m_reessayer, &QPushButton::clicked, this, &AjouterLotPage::chargerProduits);
    ve->addSpacing(12);
    ve->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    ve->addStretch(1);
    m_etats->addWidget(erreur);

    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(14);
    m_aucunProduit = new Card;
    m_aucunProduit->setObjectName(QStringLiteral("lot-form-no-product"));
    m_aucunProduit->setCouleurs(AffichageLots::attenuee(QColor::fromRgb(ModuleTheme::primary), 0.06),
                                QColor::fromRgb(ModuleTheme::divider));
    m_aucunProduit->contenu()->setContentsMargins(16, 12, 16, 12);
    auto* ligneInfo = new QHBoxLayout;
    auto* info = new VueIconeStock(Glyphes::Glyphe::Information, 22);
    info->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    ligneInfo->addWidget(info, 0, Qt::AlignTop);
    m_texteAucunProduit = new StyledLabel;
    m_texteAucunProduit->setWordWrap(true);
    ligneInfo->addWidget(m_texteAucunProduit, 1);
    m_aucunProduit->contenu()->addLayout(ligneInfo);
    f->addWidget(m_aucunProduit);

    m_produit = new SelectField;
    m_produit->setObjectName(QStringLiteral("lot-form-product"));
    // The width follows a minimum of 12 characters instead of the longest product name, so that
    // one long name cannot stretch the form.
    m_produit->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_produit->comboBox()->setMinimumContentsLength(12);
    // An invalid variant means that nothing is chosen and empties m_produitChoisi, the value that
    // enregistrer() tests and lotSaisi() reads.
    connect(m_produit, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        m_produitChoisi = v.isValid() ? std::optional<qint64>(v.toLongLong()) : std::nullopt;
    });
    f->addWidget(m_produit);
    m_numero = new TextField;
    m_numero->setObjectName(QStringLiteral("lot-form-number"));
    // A rule returns the error to show, or an empty string when the text is accepted. Spaces alone
    // count as empty here, and lotSaisi() trims the number in the same way.
    m_numero->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty() ? selon(QStringLiteral("Le numéro du lot est obligatoire."),
                                                 QStringLiteral("Batch number is required."))
                                         : QString();
    });
    f->addWidget(m_numero);
    m_quantite = new TextField;
    m_quantite->setObjectName(QStringLiteral("lot-form-quantity"));
    // The hint only steers on-screen keyboards. The rule set on the next line is what rejects a
    // wrong quantity, and the price field works likewise.
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_quantite->setRegle([](const QString& texte) { return AffichageLots::erreurQuantiteLot(texte); });
    f->addWidget(m_quantite);
    m_prix = new TextField;
    m_prix->setObjectName(QStringLiteral("lot-form-price"));
    m_prix->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_prix->setRegle([](const QString& texte) { return AffichageLots::erreurPrixLot(texte); });
    f->addWidget(m_prix);

    m_entree = new ChampDate(false);
    m_entree->setObjectName(QStringLiteral("lot-form-entry-date"));
    m_fabrication = new ChampDate(true);
    m_fabrication->setObjectName(QStringLiteral("lot-form-manufacturing-date"));
    m_peremption = new ChampDate(true);
    m_peremption->setObjectName(QStringLiteral("lot-form-expiry-date"));
    const QList<QPair<ChampDate*, TypeDate>> dates = {{m_entree, TypeDate::entree},
                                                      {m_fabrication, TypeDate::fabrication},
                                                      {m_peremption, TypeDate::peremption}};
    for (const auto& [champ, type] : dates) {
        // A named copy, because a structured binding cannot be captured by a lambda before C++20.
        // Each field's two connections keep their own type, so the slots know which date to
        // change.
        const TypeDate t = type;
        connect(champ, &ChampDate::choixDemande, this, [this, t] { choisirDate(t); });
        connect(champ, &ChampDate::effacementDemande, this, [this, t] { setDate(t, std::nullopt); });
        f->addWidget(champ);
    }
    m_entree->setDate(m_dateEntree.date());

    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("lot-form-save"));
    m_bouton->setMinimumHeight(52);
    m_bouton->setIcone(Glyphes::Glyphe::Valider);
    connect(m_bouton, &QPushButton::clicked, this, &AjouterLotPage::enregistrer);
    f->addWidget(m_bouton);
    // The callback reads m_sauvegarde, so it must not run before this assignment is complete.
    // setEnregistrement() handles only the button; once the save is over, afficher() also
    // recomputes the product field, which a language change during the save may have disabled.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(*this, *m_bouton, [this] {
        setEnregistrement(m_sauvegarde->enCours());
        if (!m_enregistrement) {
            afficher();
        }
    });
    // A refusal says why in its own words; any other failure keeps the page's sentence.
    m_sauvegarde->setTraitementEchec([this](const std::exception& erreur) {
        if (dynamic_cast<const LotException*>(&erreur) ||
            dynamic_cast<const PermissionRefuseeException*>(&erreur)) {
            MessageBar::showFailure(this, {}, erreur);
            return;
        }
        MessageBar::show(
            this,
            selon(QStringLiteral("Impossible d’ajouter le lot."), QStringLiteral("Unable to add the batch.")),
            MessageBar::Kind::Error);
    });
    f->addStretch(1);
    m_etats->addWidget(colonne);

    m_cadre->setBody(m_etats);
    layout->addWidget(m_cadre);
    // Connected after all the widgets are created, since retranslate() uses them without a null
    // check.
    connectRetranslation();
    // The first read starts here, so a caller needs chargerProduits() only to read the list again,
    // as the retry button does.
    chargerProduits();
}

// Sets the texts again in the current language without losing the input or the state: the typed
// values, the chosen product and the dates are left alone.
void AjouterLotPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Ajouter un lot"), QStringLiteral("Add batch")));
    const QString reessayer = selon(QStringLiteral("Réessayer"), QStringLiteral("Retry"));
    m_reessayer->setText(reessayer);
    m_reessayer->setAccessibleName(reessayer);
    elargirPourLibelle(m_reessayer);
    m_texteAucunProduit->setText(
        selon(QStringLiteral(
                  "Aucun produit actif n’est configuré pour le suivi par lots. Activez cette option dans la "
                  "fiche du produit."),
              QStringLiteral(
                  "No active product is configured for batch tracking. Enable this option in the product "
                  "details.")));
    m_produit->setLibelle(selon(QStringLiteral("Produit"), QStringLiteral("Product")));
    m_numero->setLibelle(selon(QStringLiteral("Numéro de lot"), QStringLiteral("Batch number")));
    m_quantite->setLibelle(selon(QStringLiteral("Stock disponible"), QStringLiteral("Available stock")));
    m_prix->setLibelle(selon(QStringLiteral("Prix d’achat"), QStringLiteral("Purchase price")));
    m_entree->setLibelle(selon(QStringLiteral("Date d’entrée"), QStringLiteral("Entry date")));
    m_fabrication->setLibelle(selon(QStringLiteral("Date de fabrication (facultative)"),
                                    QStringLiteral("Manufacturing date (optional)")));
    m_peremption->setLibelle(selon(QStringLiteral("Date de péremption (facultative)"),
                                   QStringLiteral("Expiration date (optional)")));
    for (ChampDate* champ : {m_entree, m_fabrication, m_peremption}) {
        champ->retraduire();
    }
    // Only a field that already shows an error is validated again, to get its message in the new
    // language. Validating the others would put errors on fields that the user has not filled in
    // yet.
    for (TextField* champ : {m_numero, m_quantite, m_prix}) {
        if (!champ->erreur().isEmpty()) {
            champ->valider();
        }
    }
    if (!m_produit->erreur().isEmpty()) {
        m_produit->setErreur(
            selon(QStringLiteral("Sélectionnez un produit."), QStringLiteral("Select a product.")));
    }
    // Passes the current value back, which changes no state but rewrites the button's label for
    // that state.
    setEnregistrement(m_enregistrement);
    afficher();
}

// Defined here because the header only forward-declares EnregistrementFormulaire, and the
// unique_ptr needs the complete type to delete it.
AjouterLotPage::~AjouterLotPage() = default;

// Shows the waiting view, then reads the products in a task. The previous error is cleared first,
// otherwise afficher() would show it again after a successful retry.
void AjouterLotPage::chargerProduits() {
    m_chargement = true;
    m_erreurChargement.reset();
    afficher();
    // The work lambda captures the service by reference and nothing of the page. The service must
    // therefore outlive the task, and the members change only in the two result callbacks.
    BackgroundTask::lancer<QList<Produit>>(
        this,
        [&service = m_produitsService] {
            QList<Produit> gardes;
            for (const Produit& produit : service.recupererProduits()) {
                // Both flags are required: an inactive product that is followed by lots is left
                // out, and so is an active one that is not. If nothing remains, the form shows its
                // notice card.
                if (produit.actif && produit.suiviLots) {
                    gardes << produit;
                }
            }
            return gardes;
        },
        [this](const QList<Produit>& gardes) {
            m_produits = gardes;
            produitsCharges();
        },
        [this](std::exception_ptr erreur) {
            // m_produits is not touched on failure, so a list from an earlier successful read
            // stays in memory behind the error view.
            m_erreurChargement = BackgroundTask::message(erreur);
            produitsCharges();
        });
}

// Common end of success and failure. The loading flag must drop before afficher() is called, or
// the waiting view would stay.
void AjouterLotPage::produitsCharges() {
    m_chargement = false;
    QList<QPair<QString, QVariant>> options;
    for (const Produit& produit : m_produits) {
        options << qMakePair(produit.nom, QVariant(produit.id.value_or(0)));
    }
    m_produit->setOptions(options);
    // The options were just replaced, so the choice kept by the page is applied again afterwards;
    // a reload does not drop it.
    m_produit->setValeur(m_produitChoisi ? QVariant(*m_produitChoisi) : QVariant());
    afficher();
}

// Picks the view in order of priority: loading hides an earlier error, and an error hides the
// form. It can be called at any time, because it derives everything from the members.
void AjouterLotPage::afficher() {
    if (m_chargement) {
        m_etats->setCurrentIndex(0);
        return;
    }
    if (m_erreurChargement) {
        m_texteErreur->setText(*m_erreurChargement);
        m_etats->setCurrentIndex(1);
        return;
    }
    const bool aucun = m_produits.isEmpty();
    m_aucunProduit->setVisible(aucun);
    // Without a product, or during a save, the selector and the button are both disabled. The
    // number, quantity, price and date fields are not affected.
    m_produit->setEnabled(!aucun && !m_enregistrement);
    m_bouton->setEnabled(!aucun && !m_enregistrement);
    m_etats->setCurrentIndex(2);
}

// Sets the member directly as well as the field, so the choice does not depend on the field
// sending its signal for a change made from code.
void AjouterLotPage::choisirProduit(std::optional<qint64> produitId) {
    m_produitChoisi = produitId;
    m_produit->setValeur(produitId ? QVariant(*produitId) : QVariant());
}

ChampDate* AjouterLotPage::champDate(TypeDate type) const {
    switch (type) {
    case TypeDate::entree:
        return m_entree;
    case TypeDate::fabrication:
        return m_fabrication;
    case TypeDate::peremption:
        return m_peremption;
    }
    // Reached only by a value outside the three enumerators. choisirDate() dereferences the result
    // without a check, so a new enumerator needs its own case above.
    return nullptr;
}

QDate AjouterLotPage::dateInitiale(TypeDate type) const {
    switch (type) {
    case TypeDate::entree:
        return m_dateEntree.date();
    case TypeDate::fabrication:
        return m_dateFabrication.value_or(m_dateEntree.date());
    case TypeDate::peremption:
        // With no expiry date yet, the calendar opens 30 days after the entry date: an entry on
        // 05/03/2025 opens it on 04/04/2025. This is only a starting point, and nothing is stored
        // until the dialog is accepted.
        return m_datePeremption.value_or(m_dateEntree.date().addDays(30));
    }
    return m_dateEntree.date();
}

// Single place where a picked or cleared date enters the members. An empty value clears the
// manufacturing or expiry date, but leaves the entry date as it was, since a lot must have one.
void AjouterLotPage::setDate(TypeDate type, const std::optional<QDate>& date) {
    switch (type) {
    case TypeDate::entree:
        if (date) {
            // A picked day is stored as local midnight. A page opened at 14:07 keeps 14:07 if the
            // entry date is left alone, but choosing any day, even the same one, turns the time
            // into 00:00.
            m_dateEntree = QDateTime(*date, QTime(0, 0), Qt::LocalTime);
        }
        break;
    case TypeDate::fabrication:
        m_dateFabrication = date;
        break;
    case TypeDate::peremption:
        m_datePeremption = date;
        break;
    }
    // All three fields are rewritten from the members, so a refused clearing of the entry date
    // also puts the kept day back on screen.
    m_entree->setDate(m_dateEntree.date());
    m_fabrication->setDate(m_dateFabrication);
    m_peremption->setDate(m_datePeremption);
}

void AjouterLotPage::choisirDate(TypeDate type) {
    // The pointer alone is not enough: a closed dialog is deleted later by the event loop, so it
    // can still exist while hidden. Testing visibility lets the user reopen a picker at once.
    if ((m_selecteur && m_selecteur->isVisible()) || m_enregistrement) {
        return;
    }
    auto* dialogue = new QDialog(this);
    dialogue->setObjectName(QStringLiteral("lot-form-date-picker"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setModal(true);
    dialogue->setWindowTitle(champDate(type)->libelle());
    auto* v = new QVBoxLayout(dialogue);
    v->setContentsMargins(16, 16, 16, 16);
    auto* calendrier = new QCalendarWidget;
    calendrier->setObjectName(QStringLiteral("lot-form-calendar"));
    calendrier->setAccessibleName(champDate(type)->libelle());
    calendrier->setDateRange(kPremierJour, kDernierJour);
    calendrier->setSelectedDate(dateInitiale(type));
    calendrier->setGridVisible(false);
    v->addWidget(calendrier);
    auto* boutons = new QHBoxLayout;
    boutons->addStretch(1);
    auto* annuler = new OutlinedButton(selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")));
    annuler->setObjectName(QStringLiteral("lot-form-date-cancel"));
    auto* ok = new PrimaryButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("lot-form-date-ok"));
    elargirPourLibelle(annuler);
    boutons->addWidget(annuler);
    boutons->addWidget(ok);
    v->addLayout(boutons);
    connect(annuler, &QPushButton::clicked, dialogue, &QDialog::reject);
    connect(ok, &QPushButton::clicked, dialogue, &QDialog::accept);
    // Double-clicking a day or pressing Enter on it accepts the dialog just like OK. Cancelling
    // changes no date.
    connect(calendrier, &QCalendarWidget::activated, dialogue, &QDialog::accept);
    // The calendar is read while the dialog is still alive, as deletion on close waits for the
    // event loop.
    connect(dialogue, &QDialog::accepted, this,
            [this, calendrier, type] { setDate(type, calendrier->selectedDate()); });
    m_selecteur = dialogue;
    m_calendrier = calendrier;
    // open() returns immediately, so the date arrives through the accepted signal and not as a
    // return value.
    dialogue->open();
}

// Keeps the flag, the busy look, the label and the enabled state of the button in step. An empty
// product list keeps the button disabled even when no save is running.
void AjouterLotPage::setEnregistrement(bool enregistrement) {
    m_enregistrement = enregistrement;
    m_bouton->setOccupe(enregistrement);
    const QString texte = enregistrement
                              ? QStringLiteral("Enregistrement…")
                              : selon(QStringLiteral("Enregistrer le lot"), QStringLiteral("Save batch"));
    m_bouton->setText(texte);
    m_bouton->setAccessibleName(texte);
    elargirPourLibelle(m_bouton);
    m_bouton->setEnabled(!enregistrement && !m_produits.isEmpty());
}

void AjouterLotPage::enregistrer() {
    if (m_enregistrement) {
        return;
    }
    // Each valider() stands to the left of &&, so it runs even after an earlier failure. An empty
    // number and a wrong price then both show their errors in one attempt; with the operands
    // swapped, the price would not be checked.
    bool valide = m_numero->valider();
    valide = m_quantite->valider() && valide;
    valide = m_prix->valider() && valide;
    const bool produit = m_produitChoisi.has_value();
    // The selector gets its error by hand, and an empty string removes the one left by an earlier
    // attempt.
    m_produit->setErreur(
        produit ? QString()
                : selon(QStringLiteral("Sélectionnez un produit."), QStringLiteral("Select a product.")));
    if (!valide || !produit) {
        return;
    }
    // The lot is read from the fields here, on the UI thread; only the write goes to the worker.
    m_sauvegarde->lancerEnTache<bool>(
        [&lots = m_lots, lot = lotSaisi()] {
            lots.ajouterLot(lot);
            return true;
        },
        [](const bool&) { return EnregistrementFormulaire::Issue(QVariant(true)); });
}

// Requires a chosen product, because the optional is dereferenced without a test; enregistrer()
// checks this and the field rules first.
Lot AjouterLotPage::lotSaisi() const {
    // One clock reading serves the status and both timestamps, so they cannot disagree by a few
    // milliseconds or fall on two sides of midnight.
    const QDateTime maintenant = m_horloge.maintenant();
    Lot lot;
    lot.produitId = *m_produitChoisi;
    lot.numeroLot = m_numero->text().trimmed();
    lot.quantiteDisponible = AffichageLots::lireNombre(m_quantite->text()).value_or(0);
    // A price typed as "1250,50" becomes 1250.5. The fallback of 0 is only for unreadable text,
    // which the rules have already refused.
    lot.prixAchat = AffichageLots::lireNombre(m_prix->text()).value_or(0);
    lot.dateEntree = m_dateEntree;
    if (m_dateFabrication) {
        lot.dateFabrication = QDateTime(*m_dateFabrication, QTime(0, 0), Qt::LocalTime);
    }
    if (m_datePeremption) {
        lot.datePeremption = QDateTime(*m_datePeremption, QTime(0, 0), Qt::LocalTime);
    }
    // Computed after the expiry date and the quantity are filled in, since the status depends on
    // both. An empty expiry date is passed on as it is.
    lot.statut = StatutsLot::calculer(lot.datePeremption, lot.quantiteDisponible, maintenant);
    lot.dateCreation = maintenant;
    lot.dateModification = maintenant;
    return lot;
}

} // namespace zelvan
