/*
 * Builds and drives the form that edits how sale documents look and print. A stack holds three
 * views: waiting, load error and the form. charger() reads the settings in a background task and
 * appliquer() copies them into the widgets; enregistrer() goes the other way, taking them from the
 * widgets through lirePage() and writing them in a second task. Three flags (loading, failed load,
 * saving) are shared by these methods, and majBouton() turns them into the state of the save
 * button, so it has to run after each change of a flag.
 */
#include "sales/ui/document_vente_settings_page.h"

#include "core/app_settings_service.h"
#include "core/permission_authorizer.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// The position of a name is the index of its switch in m_affichages. The titles in retranslate(),
// the values in appliquer() and the reads in lirePage() rely on the same order: index 4 is the
// seller switch in all four places. A new switch must be inserted at the same place in each,
// because the lists are indexed up to the size of m_affichages and a shorter one would be read
// past its end.
const QStringList identifiantsAffichage{
    QStringLiteral("document-settings-logo"),       QStringLiteral("document-settings-qr"),
    QStringLiteral("document-settings-unit-price"), QStringLiteral("document-settings-payment-mode"),
    QStringLiteral("document-settings-seller"),     QStringLiteral("document-settings-contact"),
    QStringLiteral("document-settings-customer"),   QStringLiteral("document-settings-customer-phone"),
    QStringLiteral("document-settings-signature"),
};
} // namespace

DocumentVenteSettingsPage::DocumentVenteSettingsPage(AppSettingsService& reglages,
                                                     PermissionAuthorizer& autorisations, QWidget* parent)
    : Page(parent), m_reglages(reglages), m_autorisations(autorisations), m_cadre(new ZelvanModuleScaffold),
      m_pile(new QStackedWidget), m_progression(new CircularProgress(40)), m_erreur(new QLabel),
      m_reessayer(new ZelvanButton(ZelvanButton::Genre::Contour)), m_format(new SelectField),
      m_thermique(new SwitchRow), m_rapide(new SwitchRow), m_message(new ChampMultiligne(3)),
      m_compteur(new QLabel), m_enregistrer(new ZelvanButton(ZelvanButton::Genre::Plein)) {
    setObjectName(QStringLiteral("document-vente-settings-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);
    m_cadre->setBody(m_pile);

    auto* attente = new QWidget;
    auto* a = new QVBoxLayout(attente);
    a->addWidget(m_progression, 0, Qt::AlignCenter);
    // The order in which views are added to the stack fixes the indices charger() uses: 0 for this
    // one, 1 for the error and 2 for the form.
    m_pile->addWidget(attente);

    auto* echec = new QWidget;
    echec->setObjectName(QStringLiteral("document-settings-error"));
    auto* e = new QVBoxLayout(echec);
    e->addStretch(1);
    m_erreur->setTextFormat(Qt::PlainText);
    m_erreur->setWordWrap(true);
    m_erreur->setAlignment(Qt::AlignCenter);
    e->addWidget(m_erreur);
    m_reessayer->setObjectName(QStringLiteral("document-settings-retry"));
    m_reessayer->setIcone(Glyphes::Glyphe::Actualiser);
    e->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    // With a stretch of 1 above and 2 below, a third of the spare height lies over the message and
    // two thirds under it.
    e->addStretch(2);
    m_pile->addWidget(echec);

    auto* defilement = new CenteredScrollColumn(640);
    auto* colonne = defilement->colonne();
    auto* carte = new Card;
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(18, 14, 18, 14);
    carte->contenu()->setSpacing(8);
    m_format->setObjectName(QStringLiteral("document-settings-format"));
    carte->contenu()->addWidget(m_format);
    for (const QString& id : identifiantsAffichage) {
        auto* s = new SwitchRow;
        s->setObjectName(id);
        // Only a starting state: the form is not shown before appliquer() has set each switch from
        // the stored settings.
        s->setChecked(true);
        carte->contenu()->addWidget(s);
        m_affichages << s;
    }
    auto* trait = new QFrame;
    trait->setFrameShape(QFrame::HLine);
    trait->setObjectName(QStringLiteral("document-settings-divider"));
    trait->setStyleSheet(StylesPages::couleurTexte(QColor::fromRgb(ModuleTheme::divider)));
    carte->contenu()->addWidget(trait);
    m_thermique->setObjectName(QStringLiteral("document-settings-thermal-default"));
    m_rapide->setObjectName(QStringLiteral("document-settings-quick-print"));
    carte->contenu()->addWidget(m_thermique);
    carte->contenu()->addWidget(m_rapide);
    m_message->setObjectName(QStringLiteral("document-settings-footer"));
    carte->contenu()->addWidget(m_message);
    m_compteur->setObjectName(QStringLiteral("document-settings-footer-count"));
    m_compteur->setAlignment(Qt::AlignRight);
    m_compteur->setForegroundRole(QPalette::PlaceholderText);
    carte->contenu()->addWidget(m_compteur);
    colonne->addWidget(carte);
    m_enregistrer->setObjectName(QStringLiteral("document-settings-save"));
    m_enregistrer->setIcone(Glyphes::Glyphe::Enregistrer);
    colonne->addWidget(m_enregistrer);
    colonne->addStretch(1);
    m_pile->addWidget(defilement);

    // The options carry the format as an int, cast back here. An invalid value leaves the last
    // format in place, so m_formatChoisi always holds something lirePage() can save.
    connect(m_format, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid()) {
            m_formatChoisi = static_cast<FormatPapierImpression>(v.toInt());
        }
    });
    // The quick print follows a sale only through the default thermal printer: it can be
    // changed only while that one is on, and keeps its stored value otherwise.
    connect(m_thermique, &SwitchRow::bascule, this, [this](bool actif) { m_rapide->setModifiable(actif); });
    // The limit is applied after the edit: pasting 205 characters leaves the first 200, with the
    // cursor moved to the end. If writing the text back triggers this slot again, the second pass
    // finds 200 characters and skips the branch, so it does not loop.
    connect(m_message->editeur(), &QPlainTextEdit::textChanged, this, [this] {
        QString texte = m_message->text();
        if (texte.size() > longueurMaxMessage) {
            texte.truncate(longueurMaxMessage);
            m_message->setText(texte);
            m_message->editeur()->moveCursor(QTextCursor::End);
        }
        // Read again from the field, so that a cut text counts as 200/200 and not with its former
        // length.
        m_compteur->setText(QStringLiteral("%1/%2").arg(m_message->text().size()).arg(longueurMaxMessage));
    });
    connect(m_enregistrer, &QPushButton::clicked, this, &DocumentVenteSettingsPage::enregistrer);
    connect(m_reessayer, &QPushButton::clicked, this, &DocumentVenteSettingsPage::charger);
    connectRetranslation();
    // The counter is otherwise written only when the text changes, which an empty stored message
    // may not cause.
    m_compteur->setText(QStringLiteral("0/%1").arg(longueurMaxMessage));
    // Comes last because it switches between the views and its result fills the form, which must
    // be built and connected by then.
    charger();
}

void DocumentVenteSettingsPage::retranslate() {
    m_cadre->setTitle(selon("Impression et documents", "Printing and documents"));
    m_format->setLibelle(selon("Format dʼimpression par défaut", "Default print format"));
    QList<QPair<QString, QVariant>> options;
    options.append({selon("Ticket thermique 58 mm", "58 mm thermal receipt"),
                    static_cast<int>(FormatPapierImpression::thermique58mm)});
    options.append({selon("Ticket thermique 80 mm", "80 mm thermal receipt"),
                    static_cast<int>(FormatPapierImpression::thermique80mm)});
    options.append({selon("Facture A4", "A4 invoice"), static_cast<int>(FormatPapierImpression::a4)});
    m_format->setOptions(options);
    // The options were just replaced, so the selection is put back from m_formatChoisi, which also
    // holds a choice not saved yet.
    m_format->setValeur(static_cast<int>(m_formatChoisi));
    const QStringList titres{
        selon("Afficher le logo", "Show logo"),
        selon("Afficher le QR code", "Show QR code"),
        selon("Afficher le prix unitaire", "Show unit price"),
        selon("Afficher le mode de paiement", "Show payment method"),
        selon("Afficher le vendeur", "Show seller"),
        selon("Afficher les coordonnées du commerce", "Show the business contact details"),
        selon("Afficher le client", "Show customer"),
        selon("Afficher le téléphone du client", "Show customer phone"),
        selon("Afficher « ZelVan Rozududu »", "Show “ZelVan Rozududu”"),
    };
    for (int i = 0; i < m_affichages.size(); ++i) {
        m_affichages[i]->setTitre(titres[i]);
    }
    m_thermique->setTitre(
        selon("Utiliser lʼimprimante thermique par défaut", "Use the default thermal printer"));
    m_thermique->setSousTitre(
        selon("Proposer en priorité l’impression ESC/POS directe", "Offer direct ESC/POS printing first"));
    m_rapide->setTitre(selon("Impression rapide après la vente", "Quick print after sale"));
    m_rapide->setSousTitre(
        selon("La vente est enregistrée avant toute impression", "The sale is saved before any printing"));
    m_message->setLibelle(selon("Message en bas du document", "Document footer message"));
    m_erreur->setText(
        selon("Impossible de charger les paramètres du document.", "Unable to load the document settings."));
    m_reessayer->setText(selon("Réessayer", "Retry"));
    // The save button has two labels depending on the saving flag, so its text is left to
    // majBouton().
    majBouton();
}

// Saving needs all three flags to be false. After a failed read, m_chargement is false but
// m_echecChargement keeps the button disabled, so the starting values of the form cannot overwrite
// the stored settings.
void DocumentVenteSettingsPage::majBouton() {
    m_enregistrer->setText(m_enregistrement ? selon("Enregistrement…", "Saving…")
                                            : selon("Enregistrer", "Save"));
    m_enregistrer->setAccessibleName(m_enregistrer->text());
    m_enregistrer->setOccupe(m_enregistrement);
    m_enregistrer->setEnabled(!m_enregistrement && !m_chargement && !m_echecChargement);
}

// Serves both the first read and the retry button. The waiting view replaces the form meanwhile,
// so nothing can be typed that the result would then overwrite.
void DocumentVenteSettingsPage::charger() {
    m_chargement = true;
    m_echecChargement = false;
    m_pile->setCurrentIndex(0);
    majBouton();
    // The reading lambda captures the service and not the page; the widgets are touched only in
    // the two callbacks. The service is captured by reference and must outlive the task.
    BackgroundTask::lancer<DocumentVenteSettings>(
        this, [&reglages = m_reglages] { return reglages.chargerDocumentVente(); },
        [this](const DocumentVenteSettings& s) {
            // The form is filled before its view is shown, so the starting values are never seen.
            appliquer(s);
            m_chargement = false;
            m_pile->setCurrentIndex(2);
            majBouton();
        },
        [this](std::exception_ptr) {
            // The exception is dropped: the error view shows the fixed text set by retranslate().
            m_chargement = false;
            m_echecChargement = true;
            m_pile->setCurrentIndex(1);
            majBouton();
        });
}

void DocumentVenteSettingsPage::appliquer(const DocumentVenteSettings& s) {
    m_formatChoisi = restaurerFormatDocument(s.formatImpression);
    m_format->setValeur(static_cast<int>(m_formatChoisi));
    // Listed in the order of the switches, not of the fields in the settings type.
    const QList<bool> valeurs{s.afficherLogo,         s.afficherQrCode,          s.afficherPrixUnitaire,
                              s.afficherModePaiement, s.afficherVendeur,         s.afficherCoordonnees,
                              s.afficherClient,       s.afficherTelephoneClient, s.afficherSignatureZelvan};
    for (int i = 0; i < m_affichages.size(); ++i) {
        m_affichages[i]->setChecked(valeurs[i]);
    }
    m_thermique->setChecked(s.utiliserThermiqueParDefaut);
    m_rapide->setChecked(s.impressionRapideApresVente);
    // Set directly, so that the lock is right even if setChecked() emits no bascule, for example
    // when the loaded value equals the current one.
    m_rapide->setModifiable(s.utiliserThermiqueParDefaut);
    m_message->setText(s.messagePied);
}

// The inverse of appliquer(): a field added to one must be added to the other, or saving would
// write its default value.
DocumentVenteSettings DocumentVenteSettingsPage::lirePage() const {
    DocumentVenteSettings s;
    s.formatImpression = nomFormatDocument(m_formatChoisi);
    s.afficherLogo = m_affichages[0]->isChecked();
    s.afficherQrCode = m_affichages[1]->isChecked();
    s.afficherPrixUnitaire = m_affichages[2]->isChecked();
    s.afficherModePaiement = m_affichages[3]->isChecked();
    s.afficherVendeur = m_affichages[4]->isChecked();
    s.afficherCoordonnees = m_affichages[5]->isChecked();
    s.afficherClient = m_affichages[6]->isChecked();
    s.afficherTelephoneClient = m_affichages[7]->isChecked();
    s.afficherSignatureZelvan = m_affichages[8]->isChecked();
    // Only the saved copy is trimmed: a message of five letters with two spaces on each side
    // counts as 9 on the page and is stored as 5.
    s.messagePied = m_message->text().trimmed();
    s.utiliserThermiqueParDefaut = m_thermique->isChecked();
    s.impressionRapideApresVente = m_rapide->isChecked();
    return s;
}

void DocumentVenteSettingsPage::enregistrer() {
    // This method is public, so the disabled button alone does not prevent a second save or one
    // before the settings are read.
    if (m_enregistrement || m_chargement || m_echecChargement) {
        return;
    }
    m_enregistrement = true;
    majBouton();
    // The widgets are read here, before the task starts, and the task gets its own copy. What is
    // changed on the page during the save stays there but is not part of it.
    const DocumentVenteSettings s = lirePage();
    BackgroundTask::lancer(
        this,
        [&reglages = m_reglages, &autorisations = m_autorisations, s] {
            // The permission is checked before the write: an exception thrown here skips it and
            // ends in the error callback.
            autorisations.exiger(QStringLiteral("parametres.modifier"));
            reglages.enregistrerDocumentVente(s);
        },
        [this] {
            m_enregistrement = false;
            majBouton();
            MessageBar::show(this,
                             selon("Configuration des documents enregistrée.", "Document settings saved."),
                             MessageBar::Kind::Success);
        },
        [this](std::exception_ptr erreur) {
            // The flag is cleared as on success, and the form keeps its values, so the user can
            // try again without typing them a second time.
            m_enregistrement = false;
            majBouton();
            MessageBar::show(this,
                             selon("Enregistrement impossible : ", "Unable to save: ") +
                                 BackgroundTask::message(erreur),
                             MessageBar::Kind::Error);
        });
}

} // namespace zelvan
