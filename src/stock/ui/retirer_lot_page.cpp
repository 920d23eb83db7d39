/*
 * Builds and runs the form that takes units out of one lot as an expiry or destruction loss. The
 * constructor lays out the widgets and retranslate() gives them their texts, so a language change
 * goes through that one method. Typing a quantity refreshes the cost preview. A click on the
 * button goes to valider(), which checks the fields and asks for confirmation; a yes leads to
 * enregistrer(), which hands copies of the fields to a background task. While it runs,
 * setEnregistrement() locks the fields and m_enregistrement blocks a second start.
 */
#include "stock/ui/retirer_lot_page.h"

#include "security/security_context_service.h"
#include "stock/perte_stock_service.h"
#include "stock/ui/affichage_lots.h"
#include "stock/ui/vue_icone_stock.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/select_field.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

// The lot is copied into the page, so the caller's object need not outlive it, while both services
// are held by reference and must. The price, the name and the available quantity used below are
// those of the moment the page was made.
RetirerLotPage::RetirerLotPage(const Lot& lot, PerteStockService& pertes, SecurityContextService& securite,
                               QWidget* parent)
    : Page(parent), m_lot(lot), m_pertes(pertes), m_securite(securite) {
    setObjectName(QStringLiteral("retirer-lot-page"));
    // Both rights are read once here and decide which cost labels exist for the whole life of the
    // page.
    m_voitCout = m_securite.peut(QStringLiteral("finances.prix_achat"));
    m_voitValeur = m_securite.peut(QStringLiteral("finances.valeur_stock"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(14);

    auto* carteLot = new Card;
    carteLot->setObjectName(QStringLiteral("withdrawal-lot-card"));
    carteLot->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carteLot->contenu()->setContentsMargins(16, 14, 16, 14);
    auto* ligneLot = new QHBoxLayout;
    ligneLot->setSpacing(14);
    auto* avatar = new VueIconeStock(Glyphes::Glyphe::Couches, 40, true);
    avatar->setCouleur(QColor::fromRgb(ModuleTheme::primary));
    ligneLot->addWidget(avatar, 0, Qt::AlignVCenter);
    auto* textesLot = new QVBoxLayout;
    textesLot->setSpacing(3);
    m_produit = new StyledLabel;
    m_produit->setObjectName(QStringLiteral("withdrawal-product"));
    m_produit->setTaille(13, QFont::Bold);
    m_produit->setWordWrap(true);
    m_detailLot = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_detailLot->setObjectName(QStringLiteral("withdrawal-lot"));
    m_detailLot->setWordWrap(true);
    textesLot->addWidget(m_produit);
    textesLot->addWidget(m_detailLot);
    ligneLot->addLayout(textesLot, 1);
    carteLot->contenu()->addLayout(ligneLot);
    f->addWidget(carteLot);

    m_champType = new SelectField;
    m_champType->setObjectName(QStringLiteral("withdrawal-type"));
    f->addWidget(m_champType);
    // An invalid value leaves m_type as it was, so the page holds a type at any time, starting
    // with peremption. The enum travels through the field as an int and is cast back here, which
    // matches the options set in retranslate().
    connect(m_champType, &SelectField::valeurChoisie, this, [this](const QVariant& valeur) {
        if (valeur.isValid()) {
            m_type = static_cast<TypePerteStock>(valeur.toInt());
        }
    });

    m_quantite = new TextField;
    m_quantite->setObjectName(QStringLiteral("withdrawal-quantity"));
    // The hint only concerns input methods such as on-screen keyboards; the rule below is what
    // judges the text.
    m_quantite->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // The upper bound handed to the rule is the available quantity of the page's own copy of the
    // lot. The same rule serves again when valider() runs on the field.
    m_quantite->setRegle([this](const QString& texte) {
        return AffichageLots::erreurQuantiteRetrait(texte, m_lot.quantiteDisponible);
    });
    connect(m_quantite, &TextField::texteModifie, this, [this] { majApercu(); });
    f->addWidget(m_quantite);

    m_motif = new ChampMultiligne(2);
    m_motif->setObjectName(QStringLiteral("withdrawal-reason"));
    // The text is trimmed before the test, so a reason made only of spaces gets the message just
    // like an empty one.
    m_motif->setRegle([](const QString& texte) {
        return texte.trimmed().isEmpty()
                   ? selon(QStringLiteral("Motif obligatoire."), QStringLiteral("Reason is required."))
                   : QString();
    });
    f->addWidget(m_motif);
    m_observation = new ChampMultiligne(3);
    m_observation->setObjectName(QStringLiteral("withdrawal-observation"));
    f->addWidget(m_observation);
    m_declarant = new TextField;
    m_declarant->setObjectName(QStringLiteral("withdrawal-reported-by"));
    f->addWidget(m_declarant);

    // Without either right the card is not built and m_carteCout stays null. With only one of
    // them, the label of the other stays null, which is why majApercu() tests each pointer.
    if (m_voitCout || m_voitValeur) {
        m_carteCout = new Card;
        m_carteCout->setObjectName(QStringLiteral("withdrawal-cost-card"));
        const QColor erreur = QColor::fromRgb(ModuleTheme::error);
        m_carteCout->setCouleurs(AffichageLots::attenuee(erreur, 0.08),
                                 AffichageLots::attenuee(erreur, 0.25));
        m_carteCout->contenu()->setContentsMargins(16, 12, 16, 12);
        m_carteCout->contenu()->setSpacing(6);
        if (m_voitCout) {
            m_cout = new StyledLabel;
            m_cout->setObjectName(QStringLiteral("withdrawal-unit-cost"));
            m_carteCout->contenu()->addWidget(m_cout);
        }
        if (m_voitValeur) {
            m_valeur = new StyledLabel;
            m_valeur->setObjectName(QStringLiteral("withdrawal-loss-value"));
            m_valeur->setTaille(11.5, QFont::Bold);
            m_carteCout->contenu()->addWidget(m_valeur);
        }
        f->addWidget(m_carteCout);
    }

    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("withdrawal-validate"));
    m_bouton->setCouleurs(QColor::fromRgb(ModuleTheme::error));
    m_bouton->setMinimumHeight(50);
    m_bouton->setIcone(Glyphes::Glyphe::Valider);
    connect(m_bouton, &QPushButton::clicked, this, &RetirerLotPage::valider);
    f->addWidget(m_bouton);
    // The callback reads m_sauvegarde when it is called, not when it is created, so it relies on
    // the member having been assigned by then. It copies the running state of the save into the
    // page through setEnregistrement().
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(
        *this, *m_bouton, [this] { setEnregistrement(m_sauvegarde->enCours()); });
    f->addStretch(1);

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    // retranslate() writes to the widgets without testing them for null, the cost labels apart, so
    // the link to it comes after they have been created.
    connectRetranslation();
}

// Defined here and not in the header because EnregistrementFormulaire is only declared there, and
// unique_ptr needs the full type to delete it.
RetirerLotPage::~RetirerLotPage() = default;

// Sets the texts in the current language and changes no input. A field is checked again only if it
// already shows a message, so a change of language does not mark a form the user has not filled
// yet.
void RetirerLotPage::retranslate() {
    m_cadre->setTitle(selon(QStringLiteral("Retirer du stock"), QStringLiteral("Remove from stock")));
    // A lot with no product name, or an empty one, gets a generic word instead of a blank title.
    m_produit->setText(m_lot.produitNom && !m_lot.produitNom->isEmpty()
                           ? *m_lot.produitNom
                           : selon(QStringLiteral("Produit"), QStringLiteral("Product")));
    const QString disponible = AffichageLots::quantite(m_lot.quantiteDisponible);
    m_detailLot->setText(
        selon(QStringLiteral("Lot ") + m_lot.numeroLot + QStringLiteral(" · Disponible : ") + disponible,
              QStringLiteral("Batch ") + m_lot.numeroLot + QStringLiteral(" · Available: ") + disponible));
    m_champType->setLibelle(selon(QStringLiteral("Type de retrait"), QStringLiteral("Removal type")));
    m_champType->setOptions({{AffichageLots::libelleTypePerte(TypePerteStock::peremption),
                              static_cast<int>(TypePerteStock::peremption)},
                             {AffichageLots::libelleTypePerte(TypePerteStock::destruction),
                              static_cast<int>(TypePerteStock::destruction)}});
    // The options have just been given anew with translated labels, so the choice is set again
    // from m_type to keep the field and the page in agreement.
    m_champType->setValeur(static_cast<int>(m_type));
    m_quantite->setLibelle(
        selon(QStringLiteral("Quantité à retirer *"), QStringLiteral("Quantity to remove *")));
    m_motif->setLibelle(selon(QStringLiteral("Motif *"), QStringLiteral("Reason *")));
    m_observation->setLibelle(selon(QStringLiteral("Observation ou référence de preuve"),
                                    QStringLiteral("Observation or proof reference")));
    m_declarant->setLibelle(
        selon(QStringLiteral("Déclaré par (facultatif)"), QStringLiteral("Reported by (optional)")));
    // A message already shown follows the language too.
    if (!m_quantite->erreur().isEmpty()) {
        m_quantite->valider();
    }
    if (!m_motif->erreur().isEmpty()) {
        m_motif->valider();
    }
    // Passing the current state back changes nothing but the button's text, so a switch of
    // language during a save keeps the waiting label and the lock.
    setEnregistrement(m_enregistrement);
    majApercu();
}

// The text is parsed again at each call, so the preview, the confirmation and the record share one
// reading of it.
double RetirerLotPage::quantite() const {
    return AffichageLots::quantiteRetrait(m_quantite->text());
}

// Three units of a lot bought at 250 each give 750. An unreadable quantity counts as 0 and so
// gives a loss of 0.
double RetirerLotPage::valeurPerte() const {
    return quantite() * m_lot.prixAchat;
}

// Runs at each change of the quantity and at each change of language. The unit cost does not
// depend on what is typed, but its label has to follow the language.
void RetirerLotPage::majApercu() {
    if (m_cout) {
        m_cout->setText(selon(QStringLiteral("Coût unitaire : "), QStringLiteral("Unit cost: ")) +
                        AffichageLots::montant(m_lot.prixAchat));
    }
    if (m_valeur) {
        m_valeur->setText(
            selon(QStringLiteral("Valeur totale de la perte : "), QStringLiteral("Total loss value: ")) +
            AffichageLots::montant(valeurPerte()));
    }
}

// Keeps the flag, the button and the fields in step. A change to the saving state has to pass
// through here, or the guard in valider() and what the user sees would differ.
void RetirerLotPage::setEnregistrement(bool enregistrement) {
    m_enregistrement = enregistrement;
    m_bouton->setOccupe(enregistrement);
    m_bouton->setEnabled(!enregistrement);
    const QString texte =
        enregistrement ? selon(QStringLiteral("Enregistrement..."), QStringLiteral("Saving..."))
                       : selon(QStringLiteral("Valider le retrait"), QStringLiteral("Validate removal"));
    m_bouton->setText(texte);
    m_bouton->setAccessibleName(texte);
    // Comes after setText() because the width is worked out for the label the button now carries,
    // and the two labels differ in length.
    elargirPourLibelle(m_bouton);
    m_champType->setEnabled(!enregistrement);
    // The casts give the list a single element type, which the loop needs since the fields are of
    // two different classes.
    for (QWidget* champ : {static_cast<QWidget*>(m_quantite), static_cast<QWidget*>(m_motif),
                           static_cast<QWidget*>(m_observation), static_cast<QWidget*>(m_declarant)}) {
        champ->setEnabled(!enregistrement);
    }
}

void RetirerLotPage::valider() {
    if (m_enregistrement) {
        return;
    }
    bool valide = m_quantite->valider();
    // The reason is checked first in this expression so that && cannot skip it. With a wrong
    // quantity and an empty reason, both messages appear after one click instead of one after the
    // other.
    valide = m_motif->valider() && valide;
    if (!valide) {
        return;
    }
    // Put in lower case because it follows other words in the dialog's title.
    const QString libelle = AffichageLots::libelleTypePerte(m_type).toLower();
    const QString quantiteTexte = AffichageLots::quantite(quantite());
    const QString titre =
        selon(QStringLiteral("Confirmer la ") + libelle, QStringLiteral("Confirm ") + libelle);
    QString message = selon(
        QStringLiteral("Retirer ") + quantiteTexte + QStringLiteral(" unité(s) du lot ") + m_lot.numeroLot +
            QStringLiteral(" ?\n\nCette opération diminuera le stock et créera une trace d’audit."),
        QStringLiteral("Remove ") + quantiteTexte + QStringLiteral(" unit(s) from batch ") + m_lot.numeroLot +
            QStringLiteral("?\n\nThis operation will reduce stock and create an audit trail."));
    // The right is asked for again at the click, so the message follows what the user may see now,
    // not what was true when the page was made.
    if (m_securite.peut(QStringLiteral("finances.valeur_stock"))) {
        message += QLatin1Char('\n') +
                   selon(QStringLiteral("Valeur de la perte : "), QStringLiteral("Loss value: ")) +
                   AffichageLots::montant(valeurPerte());
    }
    // The answer comes later, through a callback, and the page may be gone by then. QPointer turns
    // null when the page is destroyed, and the test on m_enregistrement stops a second record if a
    // save has started in the meantime.
    QPointer<RetirerLotPage> pageVivante(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, titre, message, selon(QStringLiteral("Confirmer"), QStringLiteral("Confirm")),
        selon(QStringLiteral("Annuler"), QStringLiteral("Cancel")), [pageVivante](bool oui) {
            if (oui && pageVivante && !pageVivante->m_enregistrement) {
                pageVivante->enregistrer();
            }
        });
    dialogue->setObjectName(QStringLiteral("withdrawal-confirmation"));
}

void RetirerLotPage::enregistrer() {
    // The service finds the lot by its id, so without one no task is started.
    if (!m_lot.id) {
        return;
    }
    // The page closes with the recorded loss.
    // What the fields hold now is what is recorded: the worker reads nothing of the page.
    m_sauvegarde->lancerEnTache<PerteStock>(
        [&pertes = m_pertes, lotId = *m_lot.id, quantite = quantite(), type = m_type, motif = m_motif->text(),
         observation = m_observation->text(), declarant = m_declarant->text()] {
            // Runs in the task with the captured copies. Only the service is captured by
            // reference, so it has to outlive the task.
            return pertes.enregistrerRetrait(lotId, quantite, type, motif, observation, declarant);
        },
        [](const PerteStock& perte) -> EnregistrementFormulaire::Issue {
            return QVariant::fromValue(perte);
        });
}

} // namespace zelvan
