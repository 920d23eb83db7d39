/*
 * Loads the receipt settings into a form and saves them back, both on a worker. A stack shows one
 * of three views (waiting, failure, form) and charger() moves between them. Three flags, for
 * loading, failed loading and saving, decide through majBouton() whether the save button can be
 * used. The four switches have no names in the code: they are known by their position in
 * m_interrupteurs, and the constructor, retranslate(), charger() and enregistrer() must all keep
 * the order logo, telephone, address, seller.
 */
#include "printing/ui/ticket_settings_page.h"

#include "core/app_settings_service.h"
#include "core/permission_authorizer.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelvan {

TicketSettingsPage::TicketSettingsPage(AppSettingsService& reglages, PermissionAuthorizer& autorisations,
                                       QWidget* parent)
    : Page(parent), m_reglages(reglages), m_autorisations(autorisations), m_cadre(new ZelvanModuleScaffold),
      m_pile(new QStackedWidget), m_erreur(new QLabel),
      m_reessayer(new ZelvanButton(ZelvanButton::Genre::Contour)), m_remerciement(new TextField),
      m_texteBas(new ChampMultiligne(3)), m_enregistrer(new ZelvanButton(ZelvanButton::Genre::Plein)),
      m_note(new QLabel) {
    setObjectName(QStringLiteral("ticket-settings-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);
    m_cadre->setBody(m_pile);

    auto* attente = new QWidget;
    auto* a = new QVBoxLayout(attente);
    a->addWidget(new CircularProgress(40), 0, Qt::AlignCenter);
    // The order of the addWidget() calls fixes the indexes that charger() uses: this waiting view
    // is 0, the failure view 1 and the form 2. A view inserted between them would shift the
    // others.
    m_pile->addWidget(attente);

    auto* echec = new QWidget;
    echec->setObjectName(QStringLiteral("ticket-settings-error"));
    auto* e = new QVBoxLayout(echec);
    // With a stretch of 1 above and 2 below, the message sits above the middle: of 300 free
    // pixels, 100 go over it and 200 under.
    e->addStretch(1);
    m_erreur->setTextFormat(Qt::PlainText);
    m_erreur->setWordWrap(true);
    m_erreur->setAlignment(Qt::AlignCenter);
    e->addWidget(m_erreur);
    m_reessayer->setObjectName(QStringLiteral("ticket-settings-retry"));
    m_reessayer->setIcone(Glyphes::Glyphe::Actualiser);
    e->addWidget(m_reessayer, 0, Qt::AlignHCenter);
    e->addStretch(2);
    m_pile->addWidget(echec);

    auto* defilement = new CenteredScrollColumn(640);
    auto* colonne = defilement->colonne();
    auto* carte = new Card;
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(18, 14, 18, 14);
    carte->contenu()->setSpacing(8);
    m_remerciement->setObjectName(QStringLiteral("ticket-settings-thanks"));
    carte->contenu()->addWidget(m_remerciement);
    // This list sets the position of each switch. A new one needs its title in retranslate(), its
    // value in charger() and its reading in enregistrer() at the same position.
    for (const QString& id :
         {QStringLiteral("ticket-settings-logo"), QStringLiteral("ticket-settings-phone"),
          QStringLiteral("ticket-settings-address"), QStringLiteral("ticket-settings-seller")}) {
        auto* s = new SwitchRow;
        s->setObjectName(id);
        // Only a starting state: the form stays hidden until charger() has put the stored values
        // in.
        s->setChecked(true);
        carte->contenu()->addWidget(s);
        m_interrupteurs << s;
    }
    m_texteBas->setObjectName(QStringLiteral("ticket-settings-bottom-text"));
    carte->contenu()->addWidget(m_texteBas);
    colonne->addWidget(carte);
    m_enregistrer->setObjectName(QStringLiteral("ticket-settings-save"));
    m_enregistrer->setIcone(Glyphes::Glyphe::Enregistrer);
    colonne->addWidget(m_enregistrer);
    m_note->setObjectName(QStringLiteral("ticket-settings-note"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setStyleSheet(StylesPages::couleurTexte(QColor::fromRgb(ModuleTheme::hint)));
    colonne->addWidget(m_note);
    colonne->addStretch(1);
    m_pile->addWidget(defilement);

    connect(m_enregistrer, &QPushButton::clicked, this, &TicketSettingsPage::enregistrer);
    connect(m_reessayer, &QPushButton::clicked, this, &TicketSettingsPage::charger);
    connectRetranslation();
    charger();
}

void TicketSettingsPage::retranslate() {
    m_cadre->setTitle(selon("Ticket de vente", "Sales receipt"));
    m_remerciement->setLibelle(selon("Message de remerciement", "Thank-you message"));
    // The loop below takes one title per switch by index, so this list must not be shorter than
    // m_interrupteurs.
    const QStringList titres{
        selon("Afficher le logo", "Show logo"), selon("Afficher le téléphone", "Show phone"),
        selon("Afficher lʼadresse", "Show address"), selon("Afficher le vendeur", "Show seller")};
    for (int i = 0; i < m_interrupteurs.size(); ++i) {
        m_interrupteurs[i]->setTitre(titres[i]);
    }
    m_texteBas->setLibelle(selon("Texte personnalisé en bas du ticket", "Custom receipt footer"));
    m_note->setText(
        selon("Cette configuration est prête à être utilisée par une future impression Bluetooth.",
              "These settings are ready for a future Bluetooth printing."));
    m_note->setAccessibleName(m_note->text());
    m_erreur->setText(
        selon("Impossible de charger la configuration du ticket.", "Unable to load the receipt settings."));
    m_reessayer->setText(selon("Réessayer", "Retry"));
    // The button's text depends on the saving state as well as on the language, so it is left to
    // majBouton() rather than set here.
    majBouton();
}

// Has to be called after each change of the three flags, since nothing else updates the button.
// During a save it reads "Saving…", shows as busy and is disabled; after a failed load it reads
// "Save" but stays disabled.
void TicketSettingsPage::majBouton() {
    m_enregistrer->setText(m_enregistrement ? selon("Enregistrement…", "Saving…")
                                            : selon("Enregistrer", "Save"));
    m_enregistrer->setAccessibleName(m_enregistrer->text());
    m_enregistrer->setOccupe(m_enregistrement);
    m_enregistrer->setEnabled(!m_enregistrement && !m_chargement && !m_echecChargement);
}

// Also serves the retry button, so it first clears the earlier failure and goes back to the
// waiting view.
void TicketSettingsPage::charger() {
    m_chargement = true;
    m_echecChargement = false;
    m_pile->setCurrentIndex(0);
    majBouton();
    // The worker captures the settings service, not the page. The service is held by reference and
    // must outlive the task.
    BackgroundTask::lancer<TicketSettings>(
        this, [&reglages = m_reglages] { return reglages.chargerTicket(); },
        [this](const TicketSettings& t) {
            m_remerciement->setText(t.remerciement);
            // Same order as the switches, with one value for each of them.
            const QList<bool> valeurs{t.afficherLogo, t.afficherTelephone, t.afficherAdresse,
                                      t.afficherVendeur};
            for (int i = 0; i < m_interrupteurs.size(); ++i) {
                m_interrupteurs[i]->setChecked(valeurs[i]);
            }
            m_texteBas->setText(t.texteBas);
            m_chargement = false;
            // The form appears only once its fields are filled, so the starting values are not
            // seen.
            m_pile->setCurrentIndex(2);
            majBouton();
        },
        [this](std::exception_ptr) {
            // The exception is not used: the failure view shows the fixed text that retranslate()
            // gave it. m_echecChargement keeps saving blocked until a retry succeeds.
            m_chargement = false;
            m_echecChargement = true;
            m_pile->setCurrentIndex(1);
            majBouton();
        });
}

void TicketSettingsPage::enregistrer() {
    // Tested here too, because the method is public. Saving before a successful load would write
    // the form's starting values, with all four switches on, over the stored settings.
    if (m_enregistrement || m_chargement || m_echecChargement) {
        return;
    }
    m_enregistrement = true;
    majBouton();
    // The fields are copied on the GUI thread, since the worker may not read widgets. What is
    // typed after this point is not part of the save under way.
    TicketSettings t;
    // Trimming affects the saved value only: with "  Merci " typed, "Merci" is saved while the
    // field keeps its spaces until the next load.
    t.remerciement = m_remerciement->text().trimmed();
    t.afficherLogo = m_interrupteurs[0]->isChecked();
    t.afficherTelephone = m_interrupteurs[1]->isChecked();
    t.afficherAdresse = m_interrupteurs[2]->isChecked();
    t.afficherVendeur = m_interrupteurs[3]->isChecked();
    t.texteBas = m_texteBas->text().trimmed();
    BackgroundTask::lancer(
        this,
        [&reglages = m_reglages, &autorisations = m_autorisations, t] {
            // The permission is checked first, in the same task as the write: an exception here
            // skips enregistrerTicket() and ends in the failure callback below.
            autorisations.exiger(QStringLiteral("parametres.modifier"));
            reglages.enregistrerTicket(t);
        },
        [this] {
            m_enregistrement = false;
            majBouton();
            MessageBar::show(this, selon("Configuration du ticket enregistrée.", "Receipt settings saved."),
                             MessageBar::Kind::Success);
        },
        [this](std::exception_ptr erreur) {
            // The fields are left as typed and the button becomes usable again, so the same values
            // can be saved once the cause shown in the message is gone.
            m_enregistrement = false;
            majBouton();
            MessageBar::show(this,
                             selon("Enregistrement impossible : ", "Unable to save: ") +
                                 BackgroundTask::message(erreur),
                             MessageBar::Kind::Error);
        });
}

} // namespace zelvan
