/*
 * Builds one form for both creating and editing an enterprise, the presence of m_entreprise
 * deciding which. The fields are created from a table of keys and filled from the given enterprise
 * or from a default one. enregistrer validates them, copies the inputs into an Entreprise and
 * hands it to EnregistrementFormulaire, which runs the service call as a task. That helper also
 * gets retranslate as a callback, and the button's text depends on whether a save is running.
 */
#include "core/ui/entreprise_form_page.h"

#include "ui/forms/text_field_group.h"

#include "core/entreprise_service.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/switch_row.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"

#include <QPointer>
#include <QVBoxLayout>

namespace zelvan {

EntrepriseFormPage::EntrepriseFormPage(EntrepriseService& service,
                                       const std::optional<Entreprise>& entreprise, QWidget* parent)
    : Page(parent), m_entreprise(entreprise), m_service(service) {
    setObjectName(QStringLiteral("entreprise-form-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    layout->addWidget(m_cadre);
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(12);
    // The first string of each row is the key that ties the form together: it must match a key in
    // `valeurs` to be prefilled and a champ() call in enregistrer to be saved. A row added only
    // here would show a field whose content is never stored.
    const QList<TextFieldGroup::Definition> definitions = {
        {QStringLiteral("raisonSociale"), QStringLiteral("Raison sociale"), QStringLiteral("Legal name")},
        {QStringLiteral("nomCommercial"), QStringLiteral("Nom commercial"), QStringLiteral("Trading name")},
        {QStringLiteral("niu"), QStringLiteral("NIU"), QStringLiteral("NIU")},
        {QStringLiteral("rccm"), QStringLiteral("RCCM"), QStringLiteral("RCCM")},
        {QStringLiteral("telephone"), QStringLiteral("Téléphone"), QStringLiteral("Phone")},
        {QStringLiteral("email"), QStringLiteral("Email"), QStringLiteral("Email")},
        {QStringLiteral("adresse"), QStringLiteral("Adresse"), QStringLiteral("Address")},
        {QStringLiteral("ville"), QStringLiteral("Ville"), QStringLiteral("City")},
        {QStringLiteral("pays"), QStringLiteral("Pays"), QStringLiteral("Country")},
        {QStringLiteral("devise"), QStringLiteral("Devise"), QStringLiteral("Currency")},
        {QStringLiteral("fuseauHoraire"), QStringLiteral("Fuseau horaire"), QStringLiteral("Time zone")},
    };
    // For a new enterprise the fields and the switch start from the default values of the
    // Entreprise type, so changing those defaults changes the blank form.
    const Entreprise depart = m_entreprise.value_or(Entreprise{});
    const QVariantMap valeurs = {
        {QStringLiteral("raisonSociale"), depart.raisonSociale},
        {QStringLiteral("nomCommercial"), depart.nomCommercial},
        {QStringLiteral("niu"), depart.niu},
        {QStringLiteral("rccm"), depart.rccm},
        {QStringLiteral("telephone"), depart.telephone},
        {QStringLiteral("email"), depart.email},
        {QStringLiteral("adresse"), depart.adresse},
        {QStringLiteral("ville"), depart.ville},
        {QStringLiteral("pays"), depart.pays},
        {QStringLiteral("devise"), depart.devise},
        {QStringLiteral("fuseauHoraire"), depart.fuseauHoraire},
    };
    m_champs.creer(definitions, QStringLiteral("entreprise-"), valeurs, f);
    // Either name is enough; both empty fails both fields.
    const auto unNom = [this](const QString&) {
        // An empty result means the field is valid. With "  " and "ABC" both fields pass; with "
        // " and "" both report the error, since spaces alone do not count as a name.
        const bool vide = champ(QStringLiteral("raisonSociale"))->text().trimmed().isEmpty() &&
                          champ(QStringLiteral("nomCommercial"))->text().trimmed().isEmpty();
        return vide ? selon(QStringLiteral("Champ obligatoire."), QStringLiteral("Required field."))
                    : QString();
    };
    champ(QStringLiteral("raisonSociale"))->setRegle(unNom);
    champ(QStringLiteral("nomCommercial"))->setRegle(unNom);
    m_actif = new SwitchRow;
    m_actif->setObjectName(QStringLiteral("entreprise-actif"));
    m_actif->setChecked(depart.actif);
    f->addWidget(m_actif);
    m_enregistrer = new PrimaryButton;
    m_enregistrer->setObjectName(QStringLiteral("entreprise-save"));
    f->addWidget(m_enregistrer);
    f->addStretch(1);
    m_cadre->setBody(colonne);
    // Created once the button exists, because it takes a reference to it.
    m_sauvegarde =
        std::make_unique<EnregistrementFormulaire>(*this, *m_enregistrer, [this] { retranslate(); });
    connect(m_enregistrer, &QPushButton::clicked, this, &EntrepriseFormPage::enregistrer);
    connectRetranslation();
}

// Defined here although defaulted: destroying the unique_ptr needs the complete
// EnregistrementFormulaire type, which the header only declares.
EntrepriseFormPage::~EntrepriseFormPage() = default;

bool EntrepriseFormPage::enregistrement() const {
    // m_sauvegarde stays null until late in the constructor, and retranslate calls this method, so
    // the pointer is tested first.
    return m_sauvegarde && m_sauvegarde->enCours();
}

TextField* EntrepriseFormPage::champ(const QString& nom) const {
    return m_champs.champ(nom);
}

void EntrepriseFormPage::retranslate() {
    m_cadre->setTitle(m_entreprise
                          ? selon(QStringLiteral("Entreprise"), QStringLiteral("Company"))
                          : selon(QStringLiteral("Nouvelle entreprise"), QStringLiteral("New company")));
    m_champs.retraduire(langue() == QLatin1String("en"));
    m_actif->setTitre(selon(QStringLiteral("Entreprise active"), QStringLiteral("Active company")));
    // The label is computed from the current state, so a language change during a save keeps the
    // "Saving…" wording.
    m_enregistrer->setText(enregistrement()
                               ? selon(QStringLiteral("Enregistrement…"), QStringLiteral("Saving…"))
                               : selon(QStringLiteral("Enregistrer"), QStringLiteral("Save")));
}

void EntrepriseFormPage::enregistrer() {
    // Validation runs even while a save is in progress, so the field errors are refreshed, but a
    // second click does not start a second save.
    const bool valide = m_champs.validerTous();
    if (!valide || enregistrement()) {
        return;
    }
    // Starting from the original keeps the members this form does not show, such as the id, uuid,
    // website and logo path, when an existing enterprise is edited.
    Entreprise e = m_entreprise.value_or(Entreprise{});
    // The dates are the service's: it stamps the creation and every change.
    if (!m_entreprise) {
        e.uuid.clear();
        e.siteWeb.clear();
        e.logoPath.clear();
    }
    // The texts are passed on as typed; the name rule trims only for its own test.
    e.raisonSociale = champ(QStringLiteral("raisonSociale"))->text();
    e.nomCommercial = champ(QStringLiteral("nomCommercial"))->text();
    e.niu = champ(QStringLiteral("niu"))->text();
    e.rccm = champ(QStringLiteral("rccm"))->text();
    e.telephone = champ(QStringLiteral("telephone"))->text();
    e.email = champ(QStringLiteral("email"))->text();
    e.adresse = champ(QStringLiteral("adresse"))->text();
    e.ville = champ(QStringLiteral("ville"))->text();
    e.pays = champ(QStringLiteral("pays"))->text();
    e.devise = champ(QStringLiteral("devise"))->text();
    e.fuseauHoraire = champ(QStringLiteral("fuseauHoraire"))->text();
    e.actif = m_actif->isChecked();
    // All the widgets have been read by now. The task works on the copied `e` and a plain flag, so
    // it does not touch the page while running.
    m_sauvegarde->lancerEnTache<bool>(
        [&service = m_service, e, existante = m_entreprise.has_value()] {
            if (existante) {
                service.modifierEntreprise(e);
            } else {
                service.ajouterEntreprise(e);
            }
            // Only fills the task's result type: the callback below ignores it and produces
            // QVariant(true) itself.
            return true;
        },
        [](const bool&) -> EnregistrementFormulaire::Issue { return QVariant(true); });
}

} // namespace zelvan
