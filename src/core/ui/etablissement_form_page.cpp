/*
 * Fills a form from an existing establishment, or from a blank one, and saves it through
 * EtablissementService. The presence of m_etablissement decides between edit and creation
 * everywhere: title, starting values and service call. enregistrer validates the fields, copies
 * them into a record and hands it to m_sauvegarde, which runs the save as a task. retranslate also
 * sets the save button's label from the saving state, which is why m_sauvegarde receives it as a
 * callback.
 */
#include "core/ui/etablissement_form_page.h"

#include "ui/forms/text_field_group.h"

#include "core/etablissement_service.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/form_style.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

EtablissementFormPage::EtablissementFormPage(EtablissementService& service, const Entreprise& entreprise,
                                             const std::optional<Etablissement>& etablissement,
                                             QWidget* parent)
    : Page(parent), m_entreprise(entreprise), m_etablissement(etablissement), m_service(service) {
    setObjectName(QStringLiteral("etablissement-form-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(12);
    m_entete = new QLabel(m_entreprise.nomAffiche());
    m_entete->setTextFormat(Qt::PlainText);
    m_entete->setObjectName(QStringLiteral("etablissement-enterprise"));
    FormStyle::appliquerPolice(m_entete, 14, QFont::Bold);
    f->addWidget(m_entete);
    // Each entry gives a key, a French label and an English one. The keys must match those in
    // valeurs and those passed to champ, in the constructor and in enregistrer.
    const QList<TextFieldGroup::Definition> definitions = {
        {QStringLiteral("code"), QStringLiteral("Code"), QStringLiteral("Code")},
        {QStringLiteral("nom"), QStringLiteral("Nom"), QStringLiteral("Name")},
        {QStringLiteral("adresse"), QStringLiteral("Adresse"), QStringLiteral("Address")},
        {QStringLiteral("telephone"), QStringLiteral("Téléphone"), QStringLiteral("Phone")},
        {QStringLiteral("email"), QStringLiteral("Email"), QStringLiteral("Email")},
        {QStringLiteral("responsable"), QStringLiteral("Responsable"), QStringLiteral("Manager")},
    };
    const Etablissement depart = m_etablissement.value_or(Etablissement{});
    const QVariantMap valeurs = {
        {QStringLiteral("code"), depart.code},       {QStringLiteral("nom"), depart.nom},
        {QStringLiteral("adresse"), depart.adresse}, {QStringLiteral("telephone"), depart.telephone},
        {QStringLiteral("email"), depart.email},     {QStringLiteral("responsable"), depart.responsable}};
    m_champs.creer(definitions, QStringLiteral("etablissement-"), valeurs, f);
    // Returns the error text, or an empty string when the field is valid. The text is trimmed for
    // the test, so a field holding only spaces counts as empty. The language is read when the rule
    // runs.
    const auto obligatoire = [](const QString& t) {
        return t.trimmed().isEmpty()
                   ? selon(QStringLiteral("Champ obligatoire."), QStringLiteral("Required field."))
                   : QString();
    };
    champ(QStringLiteral("code"))->setRegle(obligatoire);
    champ(QStringLiteral("nom"))->setRegle(obligatoire);
    m_principal = new SwitchRow;
    m_principal->setObjectName(QStringLiteral("etablissement-principal"));
    // A new establishment starts as not principal and, below, as active, whatever values a default
    // Etablissement carries.
    m_principal->setChecked(m_etablissement ? depart.principal : false);
    m_actif = new SwitchRow;
    m_actif->setObjectName(QStringLiteral("etablissement-actif"));
    m_actif->setChecked(m_etablissement ? depart.actif : true);
    f->addWidget(m_principal);
    f->addWidget(m_actif);
    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("etablissement-save"));
    f->addWidget(m_enregistrer);
    f->addStretch(1);
    m_cadre->setBody(colonne);
    // Built after the button and the fields, since it takes a reference to the one and its
    // callback, retranslate, writes to both.
    m_sauvegarde =
        std::make_unique<EnregistrementFormulaire>(*this, *m_enregistrer, [this] { retranslate(); });
    connect(m_enregistrer, &QPushButton::clicked, this, &EtablissementFormPage::enregistrer);
    connectRetranslation();
}

// Defined here because the header only forward-declares EnregistrementFormulaire, and unique_ptr
// needs the complete type to delete it.
EtablissementFormPage::~EtablissementFormPage() = default;

// m_sauvegarde stays null until the constructor has created it. The null test lets retranslate ask
// before then and get "not saving".
bool EtablissementFormPage::enregistrement() const {
    return m_sauvegarde && m_sauvegarde->enCours();
}

TextField* EtablissementFormPage::champ(const QString& nom) const {
    return m_champs.champ(nom);
}

void EtablissementFormPage::retranslate() {
    m_cadre->setTitle(
        m_etablissement ? selon(QStringLiteral("Établissement"), QStringLiteral("Establishment"))
                        : selon(QStringLiteral("Nouvel établissement"), QStringLiteral("New establishment")));
    m_champs.retraduire(langue() == QLatin1String("en"));
    m_principal->setTitre(
        selon(QStringLiteral("Établissement principal"), QStringLiteral("Main establishment")));
    m_actif->setTitre(selon(QStringLiteral("Établissement actif"), QStringLiteral("Active establishment")));
    m_enregistrer->setText(enregistrement()
                               ? selon(QStringLiteral("Enregistrement…"), QStringLiteral("Saving…"))
                               : selon(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
}

// Starts a save unless a field is invalid or a save is already running, so a second click cannot
// send the record twice.
void EtablissementFormPage::enregistrer() {
    const bool valide = m_champs.validerTous();
    if (!valide || enregistrement()) {
        return;
    }
    // Starting from the original record keeps what the form does not show, such as the id that
    // tells the service which establishment to change.
    Etablissement e = m_etablissement.value_or(Etablissement{});
    // The dates are the service's: it stamps the creation and every change.
    if (!m_etablissement) {
        // A creation goes to the service with no uuid, whatever a default Etablissement holds.
        e.uuid.clear();
    }
    // The owner is always the enterprise given to the constructor, not the one in the edited
    // record; an enterprise without an id gives 0.
    e.entrepriseId = m_entreprise.id.value_or(0);
    e.code = champ(QStringLiteral("code"))->text();
    e.nom = champ(QStringLiteral("nom"))->text();
    e.adresse = champ(QStringLiteral("adresse"))->text();
    e.telephone = champ(QStringLiteral("telephone"))->text();
    e.email = champ(QStringLiteral("email"))->text();
    e.responsable = champ(QStringLiteral("responsable"))->text();
    e.principal = m_principal->isChecked();
    e.actif = m_actif->isChecked();
    // The task works on copies of the record and of the edit flag, so typing during the save does
    // not alter what is written. It returns true only to have a result, and an exception from the
    // service skips that return.
    m_sauvegarde->lancerEnTache<bool>(
        [&service = m_service, e, existant = m_etablissement.has_value()] {
            if (existant) {
                service.modifierEtablissement(e);
            } else {
                service.ajouterEtablissement(e);
            }
            return true;
        },
        [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
