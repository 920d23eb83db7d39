/*
 * Builds and runs the form for low-stock alerts, their threshold and in-app notifications. The
 * constructor lays out the widgets with starting values, shows the loading state and ends with
 * charger, which reads the stored settings on a worker and fills the form when they arrive. The
 * save button and the threshold field both lead to enregistrer, which checks the threshold text,
 * copies the form into a NotificationSettings and gives that copy to a worker to store. Worker
 * code touches the service alone, not the widgets.
 */
#include "core/ui/notifications_settings_page.h"

#include "core/app_settings_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/theme/module_theme.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

NotificationsSettingsPage::NotificationsSettingsPage(AppSettingsService& settings, QWidget* parent)
    : Page(parent), m_settings(settings) {
    setObjectName(QStringLiteral("notifications-settings-page"));
    m_squelette.remplir(this);
    auto* colonne = m_squelette.colonne();
    auto* carte = new Card;
    carte->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    carte->contenu()->setContentsMargins(18, 14, 18, 14);
    carte->contenu()->setSpacing(10);
    m_stockFaible = new SwitchRow;
    m_stockFaible->setObjectName(QStringLiteral("notifications-low-stock"));
    // The switch positions and the 5 in the field are starting values; charger replaces them once
    // the stored settings arrive.
    m_stockFaible->setChecked(true);
    m_seuil = new TextField;
    m_seuil->setObjectName(QStringLiteral("notifications-threshold"));
    m_seuil->setText(QStringLiteral("5"));
    // The hint only steers on-screen keyboards towards digits and filters nothing, so enregistrer
    // still has to check the text.
    m_seuil->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_internes = new SwitchRow;
    m_internes->setObjectName(QStringLiteral("notifications-in-app"));
    m_internes->setChecked(true);
    carte->contenu()->addWidget(m_stockFaible);
    carte->contenu()->addWidget(m_seuil);
    carte->contenu()->addWidget(m_internes);
    colonne->colonne()->addWidget(carte);
    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("notifications-save"));
    colonne->colonne()->addWidget(m_enregistrer);
    m_futures = new ListTileCard;
    m_futures->setObjectName(QStringLiteral("notifications-coming"));
    m_futures->setGlyphe(Glyphes::Glyphe::Information);
    colonne->colonne()->addWidget(m_futures);
    colonne->colonne()->addStretch(1);
    m_squelette.afficherChargement(true);
    // Switching the alerts off locks the threshold but keeps its text, which enregistrer still
    // checks and saves.
    connect(m_stockFaible, &SwitchRow::bascule, this, [this](bool actif) { m_seuil->setEnabled(actif); });
    connect(m_enregistrer, &QPushButton::clicked, this, &NotificationsSettingsPage::enregistrer);
    connect(m_seuil, &TextField::soumis, this, &NotificationsSettingsPage::enregistrer);
    // Comes after the widgets are built, because retranslate dereferences them without a null
    // test.
    connectRetranslation();
    charger();
}

// Sets labels only, so a change of language leaves the typed threshold and the switch positions as
// they are.
void NotificationsSettingsPage::retranslate() {
    m_squelette.cadre()->setTitle(QStringLiteral("Notifications"));
    m_stockFaible->setTitre(
        selon(QStringLiteral("Alertes de stock faible"), QStringLiteral("Low-stock alerts")));
    m_stockFaible->setSousTitre(selon(QStringLiteral("Signaler les produits atteignant le seuil"),
                                      QStringLiteral("Notify when products reach the threshold")));
    m_seuil->setLibelle(
        selon(QStringLiteral("Seuil du stock faible"), QStringLiteral("Low-stock threshold")));
    m_internes->setTitre(
        selon(QStringLiteral("Notifications internes"), QStringLiteral("In-app notifications")));
    m_enregistrer->setText(selon(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
    m_futures->setTitre(selon(QStringLiteral("Fonctionnalités futures"), QStringLiteral("Coming features")));
    m_futures->setSousTitre(
        selon(QStringLiteral("Alertes d’expiration, rappels clients et rappels fournisseurs."),
              QStringLiteral("Expiration alerts, customer reminders, and supplier reminders.")));
}

void NotificationsSettingsPage::charger() {
    BackgroundTask::lancer<NotificationSettings>(
        this, [&settings = m_settings] { return settings.chargerNotifications(); },
        [this](const NotificationSettings& n) {
            m_seuil->setText(QString::number(n.seuilStockFaible));
            m_stockFaible->setChecked(n.stockFaible);
            m_internes->setChecked(n.internes);
            // Set here as well as through bascule, so the field matches the loaded value even if
            // setChecked changes nothing and no signal follows.
            m_seuil->setEnabled(n.stockFaible);
            m_chargement = false;
            m_squelette.afficherChargement(false);
        },
        // A failed load keeps the progress indicator.
        {});
}

void NotificationsSettingsPage::enregistrer() {
    // A plain decimal integer: no sign, no decimal part, judged even while alerts are off.
    const QString texte = m_seuil->text().trimmed();
    bool ok = !texte.isEmpty();
    for (const QChar c : texte) {
        // isDigit alone also accepts the digits of other scripts; the limit of 128 leaves 0 to 9.
        // So "12" passes, while "-3", "2.5" and "1 000" are refused.
        ok = ok && c.isDigit() && c.unicode() < 128;
    }
    // toInt clears ok when the number does not fit an int: "99999999999" is all digits yet ends in
    // the error message. Zero is accepted.
    const int seuil = ok ? texte.toInt(&ok) : 0;
    if (!ok || seuil < 0) {
        MessageBar::show(
            this,
            selon(QStringLiteral("Seuil de stock invalide."), QStringLiteral("Invalid stock threshold.")),
            MessageBar::Kind::Error);
        return;
    }
    // The form is read before the worker starts and n is captured by value, so edits made during
    // the save do not reach it.
    NotificationSettings n;
    n.stockFaible = m_stockFaible->isChecked();
    n.seuilStockFaible = seuil;
    n.internes = m_internes->isChecked();
    BackgroundTask::lancer(
        this, [&settings = m_settings, n] { settings.enregistrerNotifications(n); },
        [this] {
            MessageBar::show(this,
                             selon(QStringLiteral("Notifications enregistrées."),
                                   QStringLiteral("Notification settings saved.")),
                             MessageBar::Kind::Success);
        },
        {});
}

} // namespace zelvan
