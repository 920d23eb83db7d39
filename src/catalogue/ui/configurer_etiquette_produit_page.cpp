/*
 * Builds the page on which the user sets up a run of product labels, then opens the sheet preview.
 * The constructor creates the widgets and connects them. From then on a user edit replaces
 * m_configuration with a changed copy, so that member is the single state behind the page and no
 * save step exists. Texts and choice lists are filled in by retranslate(), which sets the two
 * choice fields again from m_configuration. The preview button hands the services, the lines and
 * the current configuration to a new page on the navigator.
 */
#include "catalogue/ui/configurer_etiquette_produit_page.h"

#include "catalogue/parametres_scanner.h"
#include "catalogue/ui/planche_etiquettes_apercu_page.h"
#include "ui/forms/form_style.h"
#include "ui/forms/select_field.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/module_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

namespace {
// Keys written to the configuration. retranslate() pairs them by index with its list of labels, so
// a key added here needs a label at the same place there, or libelles.at(i) runs past the end.
const QStringList formats{QStringLiteral("A4_1"), QStringLiteral("A4_2"), QStringLiteral("A4_3"),
                          QStringLiteral("THERMIQUE_58"), QStringLiteral("THERMIQUE_80")};
// The sizes that are always offered. libelleTaille() has its own wording for each of them, and
// remplirTailles() adds the configured size when it is another one.
const QStringList taillesOffertes{QStringLiteral("30x20"), QStringLiteral("40x25"), QStringLiteral("50x30")};
// The order here is a contract: the starting values and the switch in the constructor, as well as
// the titles in retranslate(), use the same index. Index 2, for example, is the price in all four
// places.
const QStringList identifiantsInterrupteurs{
    QStringLiteral("label-config-business"), QStringLiteral("label-config-name"),
    QStringLiteral("label-config-price"),    QStringLiteral("label-config-category"),
    QStringLiteral("label-config-unit"),     QStringLiteral("label-config-date")};

// Returns a card without a parent. The caller has to put it in a layout, which gives it an owner.
Card* carte() {
    auto* c = new Card;
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(18, 14, 18, 14);
    c->contenu()->setSpacing(8);
    return c;
}
} // namespace

ConfigurerEtiquetteProduitPage::ConfigurerEtiquetteProduitPage(ServicesPagesEtiquettes services,
                                                               QList<LigneEtiquetteProduit> lignes,
                                                               ConfigurationEtiquetteProduit configuration,
                                                               QWidget* parent)
    : Page(parent), m_services(std::move(services)), m_lignes(std::move(lignes)),
      m_configuration(std::move(configuration)), m_cadre(new ZelvanModuleScaffold),
      m_titreSupport(new QLabel), m_support(new SelectField), m_taille(new SelectField),
      m_position(new TextField), m_note(new QLabel),
      m_previsualiser(new ZelvanButton(ZelvanButton::Genre::Plein)) {
    setObjectName(QStringLiteral("label-config-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_cadre);

    auto* defilement = new CenteredScrollColumn(680);
    auto* colonne = defilement->colonne();
    auto* media = carte();
    m_support->setObjectName(QStringLiteral("label-config-media"));
    m_taille->setObjectName(QStringLiteral("label-config-size"));
    media->contenu()->addWidget(m_support);
    media->contenu()->addWidget(m_taille);
    colonne->addWidget(media);

    auto* contenu = carte();
    // Read from the member, because the constructor's own parameter has already been moved from.
    // The values only set the starting state; the handlers below capture the index and work on
    // m_configuration.
    const ConfigurationEtiquetteProduit::Champs& c = m_configuration.champs();
    const QList<bool> valeurs{c.afficherCommerce,  c.afficherNomProduit, c.afficherPrix,
                              c.afficherCategorie, c.afficherUnite,      c.afficherDate};
    for (int i = 0; i < identifiantsInterrupteurs.size(); ++i) {
        auto* s = new SwitchRow;
        s->setObjectName(identifiantsInterrupteurs.at(i));
        // Set before the signal is connected, so showing the starting value cannot come back as an
        // edit.
        s->setChecked(valeurs.at(i));
        contenu->contenu()->addWidget(s);
        m_interrupteurs << s;
        // The index is captured by value because the loop variable is gone by the time a switch is
        // toggled. Only the one field that belongs to this switch is set in the modification. The
        // date is the default branch, reached by index 5 alone.
        connect(s, &SwitchRow::bascule, this, [this, i](bool actif) {
            ConfigurationEtiquetteProduit::Modifications m;
            switch (i) {
            case 0:
                m.afficherCommerce = actif;
                break;
            case 1:
                m.afficherNomProduit = actif;
                break;
            case 2:
                m.afficherPrix = actif;
                break;
            case 3:
                m.afficherCategorie = actif;
                break;
            case 4:
                m.afficherUnite = actif;
                break;
            default:
                m.afficherDate = actif;
                break;
            }
            m_configuration = m_configuration.copyWith(m);
        });
    }
    colonne->addWidget(contenu);

    auto* position = carte();
    m_position->setObjectName(QStringLiteral("label-config-start"));
    m_position->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    // Also filled in before its signal is connected further down, so the starting position is not
    // parsed back into the configuration.
    m_position->setText(QString::number(m_configuration.positionDepart()));
    position->contenu()->addWidget(m_position);
    colonne->addWidget(position);

    m_note->setObjectName(QStringLiteral("label-config-note"));
    m_note->setWordWrap(true);
    m_note->setForegroundRole(QPalette::PlaceholderText);
    colonne->addWidget(m_note);
    colonne->addStretch(1);
    m_cadre->setBody(defilement);

    auto* barre = new QWidget;
    auto* b = new QHBoxLayout(barre);
    b->setContentsMargins(16, 10, 16, 12);
    m_previsualiser->setObjectName(QStringLiteral("label-config-preview"));
    m_previsualiser->setIcone(Glyphes::Glyphe::Document);
    m_previsualiser->setMinimumHeight(FormStyle::hauteurControle);
    b->addWidget(m_previsualiser);
    m_cadre->setBottomBar(barre);
    // The scaffold's back action ends this page through terminer().
    m_cadre->setBackHandler([this] { terminer(); });

    // An invalid value means there is no choice to store. Without the test it would turn into an
    // empty string and replace the configured format; the size handler below keeps the same rule.
    connect(m_support, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid())
            m_configuration = m_configuration.copyWith({.format = v.toString()});
    });
    connect(m_taille, &SelectField::valeurChoisie, this, [this](const QVariant& v) {
        if (v.isValid())
            m_configuration = m_configuration.copyWith({.taille = v.toString()});
    });
    // Runs on each text change, so the configuration follows the typing and the preview needs no
    // separate commit. While the field is empty the position counts as 1.
    connect(m_position, &TextField::texteModifie, this, [this](const QString& texte) {
        m_configuration = m_configuration.copyWith({.positionDepart = lirePosition(texte)});
    });
    connect(m_previsualiser, &QPushButton::clicked, this, &ConfigurerEtiquetteProduitPage::previsualiser);
    // Left to the end because retranslate() works on the finished widgets, including the switches
    // gathered in m_interrupteurs.
    connectRetranslation();
}

QString ConfigurerEtiquetteProduitPage::libelleTaille(const QString& cle) {
    if (cle == QLatin1String("30x20"))
        return selon("Petite — 30 × 20 mm", "Small — 30 × 20 mm");
    if (cle == QLatin1String("40x25"))
        return selon("Moyenne — 40 × 25 mm", "Medium — 40 × 25 mm");
    if (cle == QLatin1String("50x30"))
        return selon("Grande — 50 × 30 mm", "Large — 50 × 30 mm");
    // Any other key gets the general label for its dimensions, which is how a configured size
    // outside the offered three still has a readable entry.
    return TaillesEtiquetteProduit::libelle(cle);
}

// Parses the trimmed text, replaces a failed parse by 1 and then clamps. So " 7 " gives 7, "0"
// gives 1, "250" gives 100, and "abc", an empty text or a number too large for an int gives 1.
int ConfigurerEtiquetteProduitPage::lirePosition(const QString& texte) {
    bool ok = false;
    const int n = texte.trimmed().toInt(&ok);
    return std::clamp(ok ? n : 1, 1, 100);
}

// Rebuilds the list and then selects the configured size. With a configured "60x40" the list has
// four entries, the last being that size; with "40x25" it has three. The options go in before the
// value so that the value has an entry to match.
void ConfigurerEtiquetteProduitPage::remplirTailles() {
    QList<QPair<QString, QVariant>> options;
    for (const QString& cle : taillesOffertes)
        options.append({libelleTaille(cle), cle});
    // A size carried by the settings but not offered stays choosable, by its dimensions.
    if (!taillesOffertes.contains(m_configuration.taille()))
        options.append({libelleTaille(m_configuration.taille()), m_configuration.taille()});
    m_taille->setOptions(options);
    m_taille->setValeur(m_configuration.taille());
}

void ConfigurerEtiquetteProduitPage::retranslate() {
    m_cadre->setTitle(selon("Configurer les étiquettes", "Configure labels"));
    m_support->setLibelle(selon("Support", "Media"));
    // Same order and same length as formats, since the loop below joins the two by index.
    const QStringList libelles{
        selon("A4 — 1 colonne", "A4 — 1 column"), selon("A4 — 2 colonnes", "A4 — 2 columns"),
        selon("A4 — 3 colonnes", "A4 — 3 columns"), selon("Thermique 58 mm", "Thermal 58 mm"),
        selon("Thermique 80 mm", "Thermal 80 mm")};
    QList<QPair<QString, QVariant>> options;
    for (int i = 0; i < formats.size(); ++i)
        options.append({libelles.at(i), formats.at(i)});
    m_support->setOptions(options);
    // Selects from m_configuration after the options were replaced, so a change of language keeps
    // the user's choice.
    m_support->setValeur(m_configuration.format());
    m_taille->setLibelle(selon("Taille indicative", "Approximate size"));
    remplirTailles();
    const QStringList titres{selon("Nom du commerce", "Business name"),
                             selon("Nom du produit", "Product name"),
                             selon("Prix de vente", "Sale price"),
                             selon("Catégorie", "Category"),
                             selon("Unité", "Unit"),
                             QStringLiteral("Date")};
    // One title for each switch, in the order in which the constructor appended them.
    for (int i = 0; i < m_interrupteurs.size(); ++i)
        m_interrupteurs[i]->setTitre(titres.at(i));
    m_position->setLibelle(selon("Première position de la planche", "First sheet position"));
    m_position->setAide(selon("Permet de reprendre une planche A4 déjà entamée.",
                              "Continue using a partially used A4 sheet."));
    m_note->setText(
        selon("Les dimensions réelles dépendent des marges et des réglages de l’imprimante. La "
              "découpe automatique n’est pas garantie.",
              "Actual dimensions depend on margins and printer settings. Automatic cutting is not "
              "guaranteed."));
    m_previsualiser->setText(selon("Prévisualiser la planche", "Preview sheet"));
    // Copies the text just set, so it has to come after setText() to follow the language.
    m_previsualiser->setAccessibleName(m_previsualiser->text());
}

// Passes on the configuration as it stands at the click. When the page is not under a navigator,
// nothing happens.
void ConfigurerEtiquetteProduitPage::previsualiser() {
    if (Navigator* navigateur = Navigator::of(this))
        navigateur->push(new PlancheEtiquettesApercuPage(m_services, m_lignes, m_configuration));
}

} // namespace zelvan
