/*
 * Shows a bilingual card with two language buttons and stores the answer through
 * AppSettingsService. The constructor builds the whole page; after that a click leads to choisir,
 * which locks the buttons, shows the progress bar and hands the save to a background task. Success
 * ends the page with true, while failure unlocks the buttons and shows a message in both
 * languages. The m_enregistrement flag is the shared state: setEnregistrement changes it together
 * with the widgets that reflect it, so the two do not drift apart.
 */
#include "app/language_onboarding_page.h"

#include "core/app_settings_service.h"
#include "ui/background_task.h"
#include "ui/feedback/linear_progress_bar.h"
#include "ui/forms/form_style.h"
#include "ui/forms/outlined_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/responsive_row.h"
#include "ui/navigator.h"
#include "ui/theme/image_view.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// Makes a centred, wrapping label with no parent; the layout it is added to gives it one, so a
// caller has to place it. Plain text format keeps the content from being read as markup.
QLabel* texteCentre(const QString& texte, qreal points, QFont::Weight poids, const QColor& couleur) {
    auto* label = new QLabel(texte);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    FormStyle::appliquerPolice(label, points, poids);
    FormStyle::appliquerCouleurTexte(label, couleur);
    return label;
}
} // namespace

LanguageOnboardingPage::LanguageOnboardingPage(AppSettingsService& settings, QWidget* parent)
    : Page(parent), m_settings(settings) {
    setObjectName(QStringLiteral("language-onboarding-page"));
    // The card keeps the brand's light look whatever the theme.
    setAutoFillBackground(true);
    // The window colour is changed on a copy of the page's palette and set back; it is painted
    // only because autoFillBackground is on.
    QPalette fond = palette();
    fond.setColor(QPalette::Window, FormStyle::bleuMarque());
    setPalette(fond);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* colonne = new CenteredScrollColumn(720);
    colonne->setMarges(20, 24);
    layout->addWidget(colonne);

    m_carte = new Card;
    m_carte->setObjectName(QStringLiteral("language-card"));
    m_carte->setCouleurs(Qt::white, Qt::transparent);
    m_carte->setRayon(24);
    // The light colours are set on the card's own palette, so widgets inside it inherit dark text
    // on white even when the application palette is dark.
    QPalette clair = m_carte->palette();
    clair.setColor(QPalette::Highlight, FormStyle::bleuMarque());
    clair.setColor(QPalette::Base, Qt::white);
    clair.setColor(QPalette::Text, QColor(0x1F, 0x29, 0x37));
    clair.setColor(QPalette::WindowText, QColor(0x1F, 0x29, 0x37));
    m_carte->setPalette(clair);
    m_carte->contenu()->setContentsMargins(32, 32, 32, 32);
    m_carte->contenu()->setSpacing(14);
    colonne->colonne()->addWidget(m_carte);

    auto* c = m_carte->contenu();
    m_logo = new ImageView(QStringLiteral(":/assets/images/logo_zelvan_commerce.png"));
    m_logo->setObjectName(QStringLiteral("language-logo"));
    m_logo->setTailleFixe(QSize(190, 150));
    c->addWidget(m_logo, 0, Qt::AlignHCenter);

    // A plain widget serves as the red bar under the logo: fixed at 56 by 5 pixels and filled from
    // its palette's window colour.
    auto* barre = new QWidget;
    barre->setFixedSize(56, 5);
    barre->setAutoFillBackground(true);
    QPalette rouge = barre->palette();
    rouge.setColor(QPalette::Window, FormStyle::rougeMarque());
    barre->setPalette(rouge);
    c->addWidget(barre, 0, Qt::AlignHCenter);
    c->addSpacing(4);

    const QColor encre(0x1F, 0x29, 0x37);
    const QColor secondaire(0x4B, 0x55, 0x63);
    auto* titre = texteCentre(QStringLiteral("Choisissez votre langue"), 22, QFont::Bold, encre);
    titre->setObjectName(QStringLiteral("language-title"));
    c->addWidget(titre);
    c->addWidget(texteCentre(QStringLiteral("Choose your language"), 16, QFont::Medium, secondaire));
    auto* note = texteCentre(QStringLiteral("Vous pourrez la modifier à tout moment dans les paramètres.\n"
                                            "You can change it at any time in Settings."),
                             11, QFont::Normal, secondaire);
    note->setObjectName(QStringLiteral("language-note"));
    c->addWidget(note);
    c->addSpacing(10);

    m_choix = new ResponsiveRow(600);
    m_choix->setEspacement(14);
    m_francais = new OutlinedButton(QStringLiteral("Français"));
    m_francais->setObjectName(QStringLiteral("language-option-fr"));
    m_francais->setBadge(QStringLiteral("FR"), FormStyle::rougeMarque());
    m_anglais = new OutlinedButton(QStringLiteral("English"));
    m_anglais->setObjectName(QStringLiteral("language-option-en"));
    m_anglais->setBadge(QStringLiteral("EN"), FormStyle::rougeMarque());
    // Both choices get the same height and font in one loop, and its order is also their order in
    // the row: French, then English.
    for (auto* bouton : {m_francais, m_anglais}) {
        bouton->setMinimumHeight(58);
        FormStyle::appliquerPolice(bouton, 13, QFont::DemiBold);
        m_choix->ajouter(bouton);
    }
    c->addWidget(m_choix);

    m_progression = new LinearProgressBar;
    m_progression->setObjectName(QStringLiteral("language-progress"));
    m_progression->setCouleurs(FormStyle::rougeMarque(), FormStyle::bleuPale());
    // Hidden until a save starts; setEnregistrement is what shows it.
    m_progression->hide();
    c->addWidget(m_progression);

    // Created empty and hidden. choisir fills it when a save fails and hides it again at the next
    // attempt.
    m_erreur = texteCentre(QString(), 11, QFont::Medium, FormStyle::rougeMarque());
    m_erreur->setObjectName(QStringLiteral("language-error"));
    m_erreur->hide();
    c->addWidget(m_erreur);

    // The codes "fr" and "en" are what gets stored, not the button captions.
    connect(m_francais, &QPushButton::clicked, this, [this] { choisir(QStringLiteral("fr")); });
    connect(m_anglais, &QPushButton::clicked, this, [this] { choisir(QStringLiteral("en")); });
    connectRetranslation();
}

// The base class handles the resize first, then the logo is chosen from the card's width.
void LanguageOnboardingPage::resizeEvent(QResizeEvent* event) {
    Page::resizeEvent(event);
    adapterLogo();
}

// Picks one of two logo sizes from the card's width: at 500 pixels the logo takes 190 by 150, at
// 499 it takes 150 by 120.
void LanguageOnboardingPage::adapterLogo() {
    const bool large = m_carte->width() >= 500;
    m_logo->setTailleFixe(large ? QSize(190, 150) : QSize(150, 120));
}

// Sets the flag and the widgets together, so a save in progress means both buttons disabled and
// the bar visible. Changing m_enregistrement anywhere else would break that match.
void LanguageOnboardingPage::setEnregistrement(bool enCours) {
    m_enregistrement = enCours;
    m_francais->setEnabled(!enCours);
    m_anglais->setEnabled(!enCours);
    m_progression->setVisible(enCours);
}

// Does nothing while a save runs or once the page has ended, so two quick clicks cannot start two
// saves or end the page twice.
void LanguageOnboardingPage::choisir(const QString& code) {
    if (m_enregistrement || estTerminee()) {
        return;
    }
    setEnregistrement(true);
    m_erreur->hide();
    // The work captures the settings service and a copy of the code, not the page, so it touches
    // no widget; the service has to outlive the task. On success the buttons stay disabled, since
    // the page is ending.
    BackgroundTask::lancer(
        this, [&settings = m_settings, code] { settings.enregistrerLangue(code); },
        [this] { terminer(true); },
        [this](std::exception_ptr erreur) {
            // Give the choice back rather than leaving both buttons disabled.
            qWarning().noquote() << "[langue] Enregistrement impossible :" << BackgroundTask::message(erreur);
            // Unlocking comes with the error text so that the user can try again at once, with
            // either language.
            setEnregistrement(false);
            m_erreur->setText(QStringLiteral("Impossible d’enregistrer la langue. Réessayez.\n"
                                             "Unable to save the language. Please try again."));
            m_erreur->show();
        });
}

} // namespace zelvan
