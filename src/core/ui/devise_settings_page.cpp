/*
 * Shows the stored currency in a drop-down and saves each choice at once, without a save button.
 * The constructor builds the widgets and calls charger, which reads the stored code in a
 * background task and then has majOptions fill the list. changer writes in a background task too
 * and updates m_selection only after the write has succeeded, so a failed save can restore the
 * drop-down from it.
 */
#include "core/ui/devise_settings_page.h"

#include "core/app_settings_service.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/select_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"

#include <QComboBox>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

// Each pair is the code that gets stored, then the label shown. Adding a pair is enough for
// majOptions to offer it.
QList<QPair<QString, QString>> DeviseSettingsPage::devises() {
    return {{QStringLiteral("FCFA"), QStringLiteral("Franc CFA (FCFA)")}};
}

DeviseSettingsPage::DeviseSettingsPage(AppSettingsService& settings, QWidget* parent)
    : Page(parent), m_settings(settings) {
    setObjectName(QStringLiteral("devise-settings-page"));
    m_squelette.remplir(this);
    auto* colonne = m_squelette.colonne();
    m_liste = new SelectField;
    m_liste->setObjectName(QStringLiteral("devise-active"));
    colonne->colonne()->addWidget(m_liste);
    m_information = new ListTileCard;
    m_information->setObjectName(QStringLiteral("devise-information"));
    m_information->setGlyphe(Glyphes::Glyphe::Information);
    colonne->colonne()->addWidget(m_information);
    colonne->colonne()->addStretch(1);
    m_squelette.afficherChargement(true);
    connect(m_liste, &SelectField::valeurChoisie, this,
            [this](const QVariant& code) { changer(code.toString()); });
    // Choosing the entry already selected saves it again.
    connect(m_liste->comboBox(), &QComboBox::activated, this, [this](int index) {
        if (m_liste->comboBox()->itemData(index).toString() == m_selection) {
            changer(m_selection);
        }
    });
    // Comes after the widgets are created because retranslate uses m_liste and m_information
    // without checking them.
    connectRetranslation();
    charger();
}

void DeviseSettingsPage::retranslate() {
    m_squelette.cadre()->setTitle(selon(QStringLiteral("Devise"), QStringLiteral("Currency")));
    m_liste->setLibelle(selon(QStringLiteral("Devise active"), QStringLiteral("Active currency")));
    m_information->setTitre(
        selon(QStringLiteral("Les montants enregistrés ne sont jamais convertis automatiquement."),
              QStringLiteral("Saved amounts are never converted automatically.")));
    m_information->setSousTitre(
        selon(QStringLiteral("D’autres devises pourront être ajoutées à cette liste ultérieurement."),
              QStringLiteral("More currencies may be added to this list later.")));
}

void DeviseSettingsPage::charger() {
    // Shared by success and failure, so the loading state ends either way. After a failed read
    // m_selection still holds its initial "FCFA", and the list is filled from that.
    const auto fin = [this] {
        m_chargement = false;
        m_squelette.afficherChargement(false);
        majOptions();
    };
    BackgroundTask::lancer<QString>(
        this, [&settings = m_settings] { return settings.chargerDevise(); },
        [this, fin](const QString& devise) {
            m_selection = devise;
            fin();
        },
        [fin](std::exception_ptr) { fin(); });
}

void DeviseSettingsPage::majOptions() {
    // With "EUR" stored, no table code matches, so the options become FCFA followed by EUR, and
    // EUR is selected. An empty stored code adds no option of its own.
    QList<QPair<QString, QVariant>> options;
    bool connue = false;
    for (const auto& [code, libelle] : devises()) {
        options << qMakePair(libelle, QVariant(code));
        connue = connue || code == m_selection;
    }
    // A stored code outside the table is shown as it is, so the drop-down never lies.
    if (!connue && !m_selection.isEmpty()) {
        options << qMakePair(m_selection, QVariant(m_selection));
    }
    m_liste->setOptions(options);
    m_liste->setValeur(m_selection);
}

void DeviseSettingsPage::changer(const QString& code) {
    // The task captures the service and a copy of the code rather than the page, so the background
    // work touches no widget.
    BackgroundTask::lancer(
        this, [&settings = m_settings, code] { settings.enregistrerDevise(code); },
        [this, code] {
            // Must precede majOptions, which reads m_selection to build and select the options.
            m_selection = code;
            majOptions();
            MessageBar::show(this,
                             selon(QStringLiteral("Devise enregistrée."), QStringLiteral("Currency saved.")),
                             MessageBar::Kind::Success);
        },
        // A refused or failed save shows nothing and leaves the stored currency as it was.
        [this](std::exception_ptr) { m_liste->setValeur(m_selection); });
}

} // namespace zelvan
