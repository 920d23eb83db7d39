/*
 * Edits the shop's identity and logo in a form that is loaded and saved by background tasks. The
 * `m_champs` table drives the form: it gives the order, labels and object names of the fields, and
 * champ() finds a field by its key for rules, loading and saving. `m_chargement` and
 * `m_enregistrement` together gate enregistrer(), which validates, copies the form into a
 * BoutiqueSettings and hands that copy to the task. The logo is held only as a path until then.
 */
#include "core/ui/boutique_settings_page.h"
#include "core/message_erreur_application_service.h"

#include "core/app_settings_service.h"
#include "security/security_context_service.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/outlined_button.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/theme/glyphes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace zelvan {

namespace {
// Path in the Qt resources of the picture shown when the shop has no logo that can be read.
const QString kLogoApplication = QStringLiteral(":/assets/images/logo_zelvan_commerce.png");

// Fits the picture inside a square without distorting it and centres it: with a side of 150, a 300
// by 200 source becomes 150 by 100 and is drawn 25 pixels down. The rounding applies to the square
// and not to the picture, so those 25-pixel bands keep this example clear of the 16-pixel corners.
QPixmap arrondi(const QPixmap& source, int cote) {
    QPixmap image(cote, cote);
    // A new QPixmap has undefined content; the fill makes the bands and the cut corners
    // transparent.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath bord;
    bord.addRoundedRect(QRectF(0, 0, cote, cote), 16, 16);
    // The clip must be set before drawing, as it affects only what is painted afterwards.
    p.setClipPath(bord);
    const QPixmap ajuste = source.scaled(cote, cote, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawPixmap((cote - ajuste.width()) / 2, (cote - ajuste.height()) / 2, ajuste);
    return image;
}
} // namespace

BoutiqueSettingsPage::BoutiqueSettingsPage(AppSettingsService& settings, SecurityContextService& securite,
                                           QWidget* parent)
    : Page(parent), m_settings(settings), m_securite(securite) {
    setObjectName(QStringLiteral("boutique-settings-page"));
    m_squelette.remplir(this);
    m_squelette.progression()->setObjectName(QStringLiteral("boutique-loading"));

    auto* f = m_squelette.colonne()->colonne();
    f->setSpacing(14);
    m_logo = new QLabel;
    m_logo->setObjectName(QStringLiteral("boutique-logo"));
    m_logo->setFixedSize(150, 150);
    f->addWidget(m_logo, 0, Qt::AlignHCenter);
    m_choisirLogo = new OutlinedButton;
    m_choisirLogo->setObjectName(QStringLiteral("boutique-choose-logo"));
    f->addWidget(m_choisirLogo, 0, Qt::AlignHCenter);
    connect(m_choisirLogo, &QPushButton::clicked, this, &BoutiqueSettingsPage::ouvrirSelecteurImage);

    // The first string is the key given to champ() and the end of the object name. The asterisk is
    // only label text: a field becomes required through the rule set further down.
    m_champs = {
        {QStringLiteral("raisonSociale"), QStringLiteral("Raison sociale *"), QStringLiteral("Legal name *")},
        {QStringLiteral("nomCommercial"), QStringLiteral("Nom commercial / boutique *"),
         QStringLiteral("Trading name / store *")},
        {QStringLiteral("nomEtablissement"), QStringLiteral("Nom de l’établissement *"),
         QStringLiteral("Establishment name *")},
        {QStringLiteral("responsable"), QStringLiteral("Responsable"), QStringLiteral("Manager")},
        {QStringLiteral("telephone"), QStringLiteral("Téléphone"), QStringLiteral("Phone")},
        {QStringLiteral("adresse"), QStringLiteral("Adresse"), QStringLiteral("Address")},
        {QStringLiteral("email"), QStringLiteral("Adresse e-mail"), QStringLiteral("Email address")},
        {QStringLiteral("niu"), QStringLiteral("Numéro fiscal / NIU"), QStringLiteral("Tax number / NIU")},
        {QStringLiteral("rccm"), QStringLiteral("Registre de commerce / RCCM"),
         QStringLiteral("Trade register / RCCM")},
    };
    // Taken by reference so that the new field is stored in the table; with a copy, champ() would
    // return null for every key.
    for (Champ& c : m_champs) {
        c.champ = new TextField;
        c.champ->setObjectName(QStringLiteral("boutique-") + c.nom);
        f->addWidget(c.champ);
        // Submitting from a field takes the same path as the save button, so enregistrer() has to
        // guard itself and cannot rely on the button being disabled.
        connect(c.champ, &TextField::soumis, this, &BoutiqueSettingsPage::enregistrer);
    }
    // Builds a rule that returns the error text, or an empty string when the field is valid. Both
    // wordings are captured by value because the rule outlives this call, and selon() runs inside
    // it so that the message follows the language in use at validation time.
    const auto obligatoire = [](const QString& fr, const QString& en) {
        return
            [fr, en](const QString& texte) { return texte.trimmed().isEmpty() ? selon(fr, en) : QString(); };
    };
    // The result of champ() is used without a null test here and below, so the keys must match the
    // table exactly, case included.
    champ(QStringLiteral("raisonSociale"))
        ->setRegle(obligatoire(QStringLiteral("Raison sociale obligatoire."),
                               QStringLiteral("Legal name is required.")));
    champ(QStringLiteral("nomCommercial"))
        ->setRegle(obligatoire(QStringLiteral("Nom obligatoire."), QStringLiteral("Name is required.")));
    champ(QStringLiteral("nomEtablissement"))
        ->setRegle(obligatoire(QStringLiteral("Nom de l’établissement obligatoire."),
                               QStringLiteral("Establishment name is required.")));
    champ(QStringLiteral("email"))->setRegle([](const QString& texte) {
        static const QRegularExpression forme(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
        const QString t = texte.trimmed();
        return t.isEmpty() || forme.match(t).hasMatch() ? QString()
                                                        : selon(QStringLiteral("Adresse e-mail invalide."),
                                                                QStringLiteral("Invalid email address."));
    });
    // Hints guide an on-screen keyboard; they do not validate what is typed or pasted.
    champ(QStringLiteral("telephone"))->lineEdit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    champ(QStringLiteral("email"))->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("boutique-save"));
    f->addSpacing(6);
    f->addWidget(m_enregistrer);
    f->addStretch(1);
    connect(m_enregistrer, &QPushButton::clicked, this, &BoutiqueSettingsPage::enregistrer);
    m_squelette.afficherChargement(true);
    // Both calls come last: retranslate() and the load callback use the logo, the buttons and all
    // the fields.
    connectRetranslation();
    charger();
}

// Linear search on the exact key; an unknown key gives null.
TextField* BoutiqueSettingsPage::champ(const QString& nom) const {
    for (const Champ& c : m_champs) {
        if (c.nom == nom) {
            return c.champ;
        }
    }
    return nullptr;
}

// Runs for a language change and also from setEnregistrement(), which relies on it to switch the
// save button between its two labels.
void BoutiqueSettingsPage::retranslate() {
    m_squelette.cadre()->setTitle(
        selon(QStringLiteral("Informations de la boutique"), QStringLiteral("Store information")));
    m_choisirLogo->setText(
        selon(QStringLiteral("Choisir le logo de la boutique"), QStringLiteral("Choose store logo")));
    // Follows setText() because the width depends on the label just set.
    elargirPourLibelle(m_choisirLogo);
    for (const Champ& c : m_champs) {
        c.champ->setLibelle(selon(c.libelleFr, c.libelleEn));
    }
    m_enregistrer->setText(m_enregistrement
                               ? selon(QStringLiteral("Enregistrement…"), QStringLiteral("Saving…"))
                               : selon(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
}

// The work captures only the settings service, which must outlive it; the fields are filled in the
// result callback.
void BoutiqueSettingsPage::charger() {
    BackgroundTask::lancer<BoutiqueSettings>(
        this, [&settings = m_settings] { return settings.chargerBoutique(); },
        [this](const BoutiqueSettings& b) {
            champ(QStringLiteral("raisonSociale"))->setText(b.raisonSociale);
            champ(QStringLiteral("nomCommercial"))->setText(b.nomCommercial);
            champ(QStringLiteral("nomEtablissement"))->setText(b.nomEtablissement);
            champ(QStringLiteral("responsable"))->setText(b.responsable);
            champ(QStringLiteral("telephone"))->setText(b.telephone);
            champ(QStringLiteral("adresse"))->setText(b.adresse);
            champ(QStringLiteral("email"))->setText(b.email);
            champ(QStringLiteral("niu"))->setText(b.niu);
            champ(QStringLiteral("rccm"))->setText(b.rccm);
            m_cheminLogo = b.logoPath;
            // The only place that clears the flag. After a failed load it stays true and
            // enregistrer() returns at once, so the empty fields cannot overwrite the stored
            // record.
            m_chargement = false;
            m_squelette.afficherChargement(false);
            majLogo();
        },
        // A failed load shows no message: the page keeps its progress indicator.
        {});
}

// Tries the shop's own file first, then the application logo. A missing file and one that cannot
// be decoded both leave `image` null and lead to the fallback. `m_cheminLogo` is not changed by
// it, so a save keeps the path even while its file is unavailable.
void BoutiqueSettingsPage::majLogo() {
    QPixmap image;
    if (!m_cheminLogo.isEmpty() && QFileInfo::exists(m_cheminLogo)) {
        image.load(m_cheminLogo);
    }
    if (image.isNull()) {
        image.load(kLogoApplication);
    }
    // The side matches the fixed 150 by 150 size given to the label in the constructor.
    m_logo->setPixmap(arrondi(image, 150));
}

void BoutiqueSettingsPage::ouvrirSelecteurImage() {
    const QString dossier = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString chemin = QFileDialog::getOpenFileName(
        this, selon(QStringLiteral("Choisir le logo de la boutique"), QStringLiteral("Choose store logo")),
        dossier,
        selon(QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.webp)"),
              QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp *.webp)")));
    // A cancelled dialog returns an empty path, and the current logo then stays.
    if (!chemin.isEmpty()) {
        choisirLogo(chemin);
    }
}

void BoutiqueSettingsPage::choisirLogo(const QString& chemin) {
    m_cheminLogo = chemin;
    majLogo();
}

// Brackets a save: called with true before the task starts and with false from both of its
// callbacks. The text fields stay enabled, but what is typed meanwhile is not part of the running
// save.
void BoutiqueSettingsPage::setEnregistrement(bool enregistrement) {
    m_enregistrement = enregistrement;
    m_enregistrer->setEnabled(!enregistrement);
    m_choisirLogo->setEnabled(!enregistrement);
    retranslate();
}

void BoutiqueSettingsPage::enregistrer() {
    // Refuses a second save while one runs, for instance from a field being submitted, and a save
    // before the record has been loaded.
    if (m_enregistrement || m_chargement) {
        return;
    }
    bool valide = true;
    for (const Champ& c : m_champs) {
        // valider() stands on the left so that it runs for every field. With the operands swapped,
        // the first invalid field would short-circuit the rest, and their errors would not be
        // checked.
        valide = c.champ->valider() && valide;
    }
    if (!valide) {
        return;
    }
    setEnregistrement(true);
    // The widgets are read here, before the task starts, and the lambda gets its own copy of `b`,
    // so the work touches no field.
    BoutiqueSettings b;
    b.raisonSociale = champ(QStringLiteral("raisonSociale"))->text().trimmed();
    b.nomCommercial = champ(QStringLiteral("nomCommercial"))->text().trimmed();
    b.nomEtablissement = champ(QStringLiteral("nomEtablissement"))->text().trimmed();
    b.responsable = champ(QStringLiteral("responsable"))->text().trimmed();
    b.telephone = champ(QStringLiteral("telephone"))->text().trimmed();
    b.adresse = champ(QStringLiteral("adresse"))->text().trimmed();
    b.email = champ(QStringLiteral("email"))->text().trimmed();
    b.niu = champ(QStringLiteral("niu"))->text().trimmed();
    b.rccm = champ(QStringLiteral("rccm"))->text().trimmed();
    b.logoPath = m_cheminLogo;
    BackgroundTask::lancer(
        this,
        [&settings = m_settings, &securite = m_securite, b] {
            // Saving comes before the reload, so that the security context reads the new record;
            // if saving throws, the reload is skipped and the failure callback runs.
            settings.enregistrerBoutique(b);
            securite.recharger();
        },
        [this] {
            MessageBar::show(this,
                             selon(QStringLiteral("Informations de la boutique enregistrées."),
                                   QStringLiteral("Store information saved.")),
                             MessageBar::Kind::Success);
            setEnregistrement(false);
        },
        [this](std::exception_ptr erreur) {
            MessageBar::showFailure(
                this,
                selon(QStringLiteral("Enregistrement impossible : "), QStringLiteral("Unable to save: ")),
                erreur);
            // Enables the buttons again for another try; the fields and the chosen logo keep their
            // content.
            setEnregistrement(false);
        });
}

} // namespace zelvan
