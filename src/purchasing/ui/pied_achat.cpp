/*
 * Lets the user pick a supplier and a payment mode, shows the total and asks the page to validate
 * the purchase. The panel stores none of these values itself: the page pushes them in through the
 * setters and hears of choices through signals. Having no supplier is the value 0 inside the
 * selector and having no mode is an invalid QVariant; the signal handlers turn both into an empty
 * optional, and the setters do the reverse. Texts and payment options arrive with retranslate and
 * suppliers with setFournisseurs, so both must run before the panel is usable.
 */
#include "purchasing/ui/pied_achat.h"

#include "payments/modes_paiement.h"
#include "ui/forms/form_style.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styles_pages.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>

namespace zelvan {

PiedAchat::PiedAchat(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("achat-pied"));
    // A plain QWidget subclass does not paint its style sheet background without this attribute,
    // and the band set on the next line would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(StylesPages::bandeau(QStringLiteral("achat-pied"), QStringLiteral("top")));
    auto* lignes = new QVBoxLayout(this);
    lignes->setContentsMargins(16, 10, 16, 12);
    lignes->setSpacing(8);
    auto* choix = new QHBoxLayout;
    choix->setSpacing(12);
    m_fournisseur = new SelectField;
    m_fournisseur->setObjectName(QStringLiteral("achat-fournisseur"));
    // The width asked for comes from 16 characters instead of the longest entry, so one long
    // supplier name cannot widen the whole panel.
    m_fournisseur->comboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fournisseur->comboBox()->setMinimumContentsLength(16);
    m_nouveauFournisseur = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_nouveauFournisseur->setObjectName(QStringLiteral("achat-nouveau-fournisseur"));
    m_nouveauFournisseur->setIcone(Glyphes::Glyphe::PersonneAjout);
    m_paiement = new SelectField;
    m_paiement->setObjectName(QStringLiteral("achat-paiement"));
    // The stretches share the spare width in the ratio 3 to 2 between supplier and payment, while
    // the button keeps its own width.
    choix->addWidget(m_fournisseur, 3, Qt::AlignBottom);
    choix->addWidget(m_nouveauFournisseur, 0, Qt::AlignBottom);
    choix->addWidget(m_paiement, 2, Qt::AlignBottom);
    lignes->addLayout(choix);
    auto* bas = new QHBoxLayout;
    m_total = new QLabel;
    m_total->setObjectName(QStringLiteral("achat-total"));
    m_total->setTextFormat(Qt::PlainText);
    FormStyle::appliquerPolice(m_total, 14, QFont::Bold);
    FormStyle::appliquerCouleurTexte(m_total, QColor::fromRgb(ModuleTheme::primary));
    bas->addWidget(m_total, 1);
    m_valider = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_valider->setObjectName(QStringLiteral("achat-valider"));
    m_valider->setIcone(Glyphes::Glyphe::Valider);
    m_valider->setMinimumHeight(FormStyle::hauteurControle);
    m_valider->setMinimumWidth(200);
    bas->addWidget(m_valider);
    lignes->addLayout(bas);

    // An id of 12 is sent as 12. The "no supplier" entry carries 0, as does a value that cannot be
    // read as a number, and both are sent as an empty optional.
    connect(m_fournisseur, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        const qint64 id = v.toLongLong();
        emit fournisseurChoisi(id > 0 ? std::optional<qint64>(id) : std::nullopt);
    });
    connect(m_paiement, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        emit modePaiementChoisi(v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt);
    });
    connect(m_nouveauFournisseur, &QPushButton::clicked, this, &PiedAchat::nouveauFournisseur);
    connect(m_valider, &QPushButton::clicked, this, &PiedAchat::valider);
}

// The mode is passed in because the panel does not remember it. The option labels depend on the
// language, so the list is replaced first and the mode is then selected among the new entries.
void PiedAchat::retranslate(const std::optional<QString>& modePaiement) {
    m_fournisseur->setLibelle(
        Page::selon("Fournisseur enregistré (facultatif)", "Registered supplier (optional)"));
    m_nouveauFournisseur->setText(Page::selon("Nouveau fournisseur", "New supplier"));
    m_nouveauFournisseur->setAccessibleName(m_nouveauFournisseur->text());
    m_paiement->setLibelle(Page::selon("Paiement", "Payment"));
    m_paiement->comboBox()->setPlaceholderText(Page::selon("Choisir…", "Choose…"));
    QList<QPair<QString, QVariant>> modes;
    // The user sees the label, but the value carried and emitted is the code, which stays the same
    // in either language.
    for (const QString& code : ModesPaiement::tous()) {
        modes.append({ModesPaiement::libelle(code), code});
    }
    m_paiement->setOptions(modes);
    setModePaiement(modePaiement);
}

// The "no supplier" entry is made here in the current language, so a change of language needs this
// call again as well as retranslate.
void PiedAchat::setFournisseurs(const QList<Fournisseur>& fournisseurs, std::optional<qint64> choisi) {
    QList<QPair<QString, QVariant>> options{
        {Page::selon("Sans fournisseur", "No supplier"), QVariant(qlonglong(0))}};
    for (const Fournisseur& f : fournisseurs) {
        // Trimming serves just to decide whether there is a phone to show: one made of spaces
        // leaves the name alone, while a real one is added as it was stored.
        const QString telephone = f.telephone.value_or(QString()).trimmed();
        options.append(
            {telephone.isEmpty() ? f.nom : f.nom + QStringLiteral(" · ") + f.telephone.value_or(QString()),
             QVariant(qlonglong(f.id.value_or(0)))});
    }
    m_fournisseur->setOptions(options);
    // Selected after the options are in place, so that the id has an entry to match.
    setFournisseur(choisi);
}

// An empty optional becomes 0, the value of the first entry in the list.
void PiedAchat::setFournisseur(std::optional<qint64> id) {
    m_fournisseur->setValeur(QVariant(qlonglong(id.value_or(0))));
}

void PiedAchat::setModePaiement(const std::optional<QString>& code) {
    m_paiement->setValeur(code ? QVariant(*code) : QVariant());
}

void PiedAchat::setTotal(const QString& total) {
    m_total->setText(QStringLiteral("TOTAL ") + total);
}

// Recording blocks all three widgets handled here, while loading suppliers blocks just their list,
// whose entries are about to be replaced; a new supplier can still be created meanwhile.
void PiedAchat::setEtat(bool enregistrement, bool chargementFournisseurs) {
    m_fournisseur->setEnabled(!enregistrement && !chargementFournisseurs);
    m_nouveauFournisseur->setEnabled(!enregistrement);
    m_valider->setText(enregistrement ? Page::selon("Validation…", "Validating…")
                                      : Page::selon("Valider", "Validate"));
    m_valider->setAccessibleName(m_valider->text());
    m_valider->setOccupe(enregistrement);
    m_valider->setEnabled(!enregistrement);
}

} // namespace zelvan
