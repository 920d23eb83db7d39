/*
 * Presents the legal documents and records the user's acceptance through AppSettingsService. Two
 * flags drive the page: m_accepte follows the tick box, m_enregistrement marks a save in progress,
 * and majEtat derives the enabled state of the controls from both. A change to either flag
 * therefore has to be followed by majEtat. Continuing starts a background save that ends the page
 * with true on success; on failure it returns the controls with the tick kept. Captions are
 * written in retranslate rather than in the constructor, so they can follow a change of language.
 */
#include "app/legal_consent_page.h"
#include "core/message_erreur_application_service.h"

#include "core/app_settings_service.h"
#include "core/ui/legal_document_page.h"
#include "ui/background_task.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/icon_view.h"
#include "ui/theme/styled_label.h"

#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// The statement beside the tick box toggles it too, as a label of a check box does.
class EnonceCliquable : public StyledLabel {
public:
    // Keeps a plain pointer to the tick box without owning it; the box has to live as long as
    // clicks can reach the statement.
    EnonceCliquable(QCheckBox* caseACocher) : m_case(caseACocher) { setCursor(Qt::PointingHandCursor); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Only the left button counts, and only while the box is enabled, so the statement cannot
        // change the acceptance during a save. toggle emits the box's toggled signal, so a click
        // here updates m_accepte by the same path as a click on the box.
        if (event->button() == Qt::LeftButton && m_case->isEnabled()) {
            m_case->toggle();
        }
    }

private:
    QCheckBox* m_case;
};
} // namespace

LegalConsentPage::LegalConsentPage(AppSettingsService& settings, QWidget* parent)
    : Page(parent), m_settings(settings) {
    setObjectName(QStringLiteral("legal-consent-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    // The page is left by accepting, so the frame's back button is hidden.
    m_cadre->setBackVisible(false);
    layout->addWidget(m_cadre);

    auto* colonne = new CenteredScrollColumn(760);
    colonne->setMarges(24, 28);
    auto* c = colonne->colonne();
    c->setSpacing(14);

    auto* marteau = new IconView(Glyphes::Glyphe::Marteau, 64);
    marteau->setObjectName(QStringLiteral("legal-consent-icon"));
    c->addWidget(marteau, 0, Qt::AlignHCenter);
    m_titre = new StyledLabel;
    m_titre->setObjectName(QStringLiteral("legal-consent-title"));
    m_titre->setTaille(22, QFont::Bold);
    m_titre->setAlignment(Qt::AlignCenter);
    c->addWidget(m_titre);
    m_introduction = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_introduction->setAlignment(Qt::AlignCenter);
    m_introduction->setTaille(12);
    c->addWidget(m_introduction);
    c->addSpacing(6);

    // The order of this list is the order of the buttons on the page. A type added here also needs
    // its caption in retranslate, or its button shows no text.
    const QList<QPair<LegalDocumentType, QString>> documents = {
        {LegalDocumentType::eula, QStringLiteral("legal-read-eula")},
        {LegalDocumentType::privacy, QStringLiteral("legal-read-privacy")},
        {LegalDocumentType::termsOfSale, QStringLiteral("legal-read-terms-of-sale")},
        {LegalDocumentType::termsOfUse, QStringLiteral("legal-read-terms-of-use")},
    };
    for (const auto& [type, nom] : documents) {
        auto* bouton = new OutlinedButton;
        bouton->setObjectName(nom);
        bouton->setIcone(Glyphes::Glyphe::Document);
        c->addWidget(bouton);
        // The type is kept beside its button so that retranslate can find the caption and majEtat
        // can enable or disable the button.
        m_documents << qMakePair(type, bouton);
        // The init-capture copies the type into the handler: a structured binding cannot be
        // captured by plain name before C++20, and a reference would not outlive the loop.
        connect(bouton, &QPushButton::clicked, this, [this, type = type] { ouvrir(type); });
    }
    c->addSpacing(8);

    auto* ligne = new QHBoxLayout;
    ligne->setSpacing(12);
    m_case = new QCheckBox;
    m_case->setObjectName(QStringLiteral("legal-accept"));
    // The box must exist first, because the statement takes its pointer.
    m_enonce = new EnonceCliquable(m_case);
    m_enonce->setTaille(12);
    ligne->addWidget(m_case, 0, Qt::AlignTop);
    ligne->addWidget(m_enonce, 1);
    c->addLayout(ligne);
    c->addSpacing(6);

    m_continuer = new PrimaryButton;
    m_continuer->setObjectName(QStringLiteral("legal-continue"));
    m_continuer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_continuer->setMinimumHeight(52);
    c->addWidget(m_continuer);
    m_cadre->setBody(colonne);

    // The flag is set before majEtat, which reads it to decide on the continue button.
    connect(m_case, &QCheckBox::toggled, this, [this](bool coche) {
        m_accepte = coche;
        majEtat();
    });
    connect(m_continuer, &QPushButton::clicked, this, &LegalConsentPage::continuer);
    // Sets the starting state: nothing is ticked, so the continue button begins disabled.
    majEtat();
    // Comes after the widgets are built, because retranslate writes to them through the member
    // pointers.
    connectRetranslation();
}

// Rewrites the page's captions in the current language. It touches neither flag, so a language
// change keeps the tick.
void LegalConsentPage::retranslate() {
    const QString titre = selon(QStringLiteral("Conditions juridiques"), QStringLiteral("Legal terms"));
    m_cadre->setTitle(titre);
    m_titre->setText(titre);
    m_introduction->setText(selon(
        QStringLiteral("Avant de continuer, veuillez prendre connaissance des documents juridiques de ZelVan "
                       "Rozududu."),
        QStringLiteral("Before continuing, please review the ZelVan Rozududu legal documents.")));
    // The switch has no default branch, which lets a compiler with that warning enabled point out
    // a document type that has no caption.
    for (const auto& [type, bouton] : m_documents) {
        switch (type) {
        case LegalDocumentType::eula:
            bouton->setText(selon(QStringLiteral("Lire le CLUF"), QStringLiteral("Read the EULA")));
            break;
        case LegalDocumentType::privacy:
            bouton->setText(selon(QStringLiteral("Lire la Politique de confidentialité"),
                                  QStringLiteral("Read the Privacy Policy")));
            break;
        case LegalDocumentType::termsOfSale:
            bouton->setText(selon(QStringLiteral("Lire les CGV"), QStringLiteral("Read the Terms of Sale")));
            break;
        case LegalDocumentType::termsOfUse:
            bouton->setText(selon(QStringLiteral("Lire les CGU"), QStringLiteral("Read the Terms of Use")));
            break;
        }
    }
    const QString enonce = selon(
        QStringLiteral(
            "J’ai lu et j’accepte le Contrat de Licence Utilisateur Final (CLUF) et la Politique de "
            "confidentialité de ZelVan Rozududu."),
        QStringLiteral("I have read and agree to the ZelVan Rozududu End User License Agreement (EULA) and "
                       "Privacy Policy."));
    // The statement is a separate widget, so the box has no text of its own; the same sentence
    // becomes its accessible name for screen readers.
    m_enonce->setText(enonce);
    m_case->setAccessibleName(enonce);
    const QString continuerTexte = selon(QStringLiteral("Continuer"), QStringLiteral("Continue"));
    m_continuer->setText(continuerTexte);
    m_continuer->setAccessibleName(continuerTexte);
}

// Derives the controls from the two flags. Ticked and idle enables the continue button; ticked
// while saving disables it along with the box, the statement and the document buttons, and marks
// it busy.
void LegalConsentPage::majEtat() {
    m_case->setEnabled(!m_enregistrement);
    m_enonce->setEnabled(!m_enregistrement);
    for (const auto& document : m_documents) {
        document.second->setEnabled(!m_enregistrement);
    }
    m_continuer->setEnabled(m_accepte && !m_enregistrement);
    m_continuer->setOccupe(m_enregistrement, true);
}

// Opens a document above this page, which stays underneath with its tick. Nothing happens during a
// save or when the page sits in no navigator.
void LegalConsentPage::ouvrir(LegalDocumentType type) {
    if (m_enregistrement) {
        return;
    }
    if (Navigator* navigator = Navigator::of(this)) {
        navigator->push(new LegalDocumentPage(type));
    }
}

// Checks the acceptance itself instead of relying on the disabled button, and refuses a second
// save or one after the page has ended.
void LegalConsentPage::continuer() {
    if (!m_accepte || m_enregistrement || estTerminee()) {
        return;
    }
    // The flag goes up before the task is launched, so a further click meets the guard above.
    m_enregistrement = true;
    majEtat();
    // The work holds the settings service and not the page, so it touches no widget; the service
    // must outlive it.
    BackgroundTask::lancer(
        this, [&settings = m_settings] { settings.enregistrerConsentementJuridique(); },
        [this] { terminer(true); },
        [this](std::exception_ptr erreur) {
            // The acceptance was given: what failed is the storage, and the user is told so.
            m_enregistrement = false;
            // m_accepte is left as it was, so the continue button comes back enabled and a retry
            // needs no new tick.
            majEtat();
            const QString detail = BackgroundTask::message(erreur);
            qWarning().noquote() << "[consentement] Enregistrement impossible :" << detail;
            MessageBar::show(this,
                             selon(QStringLiteral("Impossible d’enregistrer votre acceptation : %1"),
                                   QStringLiteral("Unable to save your acceptance: %1"))
                                 .arg(detail),
                             MessageBar::Kind::Error);
        });
}

} // namespace zelvan
