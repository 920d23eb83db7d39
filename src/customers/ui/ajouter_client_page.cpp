/*
 * Shows a customer form, checks it and hands the result to the client service on a worker. The
 * constructor builds the six fields and the button, and retranslate() later gives them their
 * words. A submit from a field or a click on the button goes through enregistrer(), which
 * validates, then through sauvegarder(), which copies the fields into a Client and starts the
 * task. m_client decides between the two modes: absent means a new customer with a check for an
 * existing name, present means an edit that keeps the id. The running state lives in m_sauvegarde,
 * and setEnregistrement() reflects it on the button and fields.
 */
#include "customers/ui/ajouter_client_page.h"

#include "customers/client_service.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/enregistrement_formulaire.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace zelvan {

AjouterClientPage::AjouterClientPage(ClientService& clients, std::optional<Client> client, QWidget* parent)
    : Page(parent), m_clients(clients), m_client(std::move(client)) {
    setObjectName(QStringLiteral("ajouter-client-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    auto* colonne = new CenteredScrollColumn(640);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(14);

    const auto champ = [&](const char* nom) {
        auto* c = new TextField;
        c->setObjectName(QString::fromLatin1(nom));
        f->addWidget(c);
        // A submit from any of the six fields runs the same slot as the button, so enregistrer()
        // must itself refuse a second save; disabling the button would not be enough.
        connect(c, &TextField::soumis, this, &AjouterClientPage::enregistrer);
        return c;
    };
    m_nom = champ("client-nom");
    m_telephone = champ("client-telephone");
    m_whatsapp = champ("client-whatsapp");
    m_email = champ("client-email");
    m_adresse = champ("client-adresse");
    m_observations = champ("client-observations");
    m_telephone->lineEdit()->setInputMethodHints(Qt::ImhNone);
    m_email->lineEdit()->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // The rule returns the error text, and an empty string means valid. A name made of spaces
    // fails, since sauvegarder() would trim it down to nothing.
    m_nom->setRegle(
        [](const QString& texte) { return texte.trimmed().isEmpty() ? messageNomObligatoire() : QString(); });
    // Tested on the text as typed.
    m_email->setRegle([](const QString& texte) {
        // An empty e-mail passes because the field is optional. "abc" is refused and "a@b"
        // accepted; a lone space is refused too, being neither empty nor holding an "@".
        return !texte.isEmpty() && !texte.contains(QLatin1Char('@')) ? messageEmailInvalide() : QString();
    });

    // Edit mode: an absent optional value is shown as an empty field.
    if (m_client) {
        m_nom->setText(m_client->nom);
        m_telephone->setText(m_client->telephone.value_or(QString()));
        m_whatsapp->setText(m_client->whatsapp.value_or(QString()));
        m_email->setText(m_client->email.value_or(QString()));
        m_adresse->setText(m_client->adresse.value_or(QString()));
        m_observations->setText(m_client->observations.value_or(QString()));
    }

    m_bouton = new PrimaryButton;
    m_bouton->setObjectName(QStringLiteral("client-save"));
    m_bouton->setIcone(Glyphes::Glyphe::Enregistrer);
    m_bouton->setMinimumHeight(50);
    connect(m_bouton, &QPushButton::clicked, this, &AjouterClientPage::enregistrer);
    f->addSpacing(4);
    f->addWidget(m_bouton);
    f->addStretch(1);
    // The callback reads m_sauvegarde itself, so it may run only once this assignment is done. It
    // refreshes the button and the fields from the state the helper reports.
    m_sauvegarde = std::make_unique<EnregistrementFormulaire>(
        *this, *m_bouton, [this] { setEnregistrement(m_sauvegarde->enCours()); });

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    // Stays after the construction of the widgets: retranslate() uses the scaffold, the six fields
    // and the button without testing the pointers.
    connectRetranslation();
}

// Defined here because the header only forward-declares EnregistrementFormulaire, and the
// unique_ptr needs the complete type to destroy it.
AjouterClientPage::~AjouterClientPage() = default;

// Answers false while m_sauvegarde is not built yet, so it can be asked at any point of the page's
// life.
bool AjouterClientPage::enregistrement() const {
    return m_sauvegarde && m_sauvegarde->enCours();
}

QString AjouterClientPage::messageNomObligatoire() {
    return selon(QStringLiteral("Nom obligatoire."), QStringLiteral("Name is required."));
}

QString AjouterClientPage::messageEmailInvalide() {
    return selon(QStringLiteral("Adresse e-mail invalide."), QStringLiteral("Invalid email address."));
}

QString AjouterClientPage::messageDoublon() {
    return selon(QStringLiteral("Un client avec ce nom existe déjà."),
                 QStringLiteral("A customer with this name already exists."));
}

// Gives the page its words in the current language; the title also depends on whether a customer
// was passed in.
void AjouterClientPage::retranslate() {
    m_cadre->setTitle(m_client ? selon(QStringLiteral("Modifier le client"), QStringLiteral("Edit customer"))
                               : selon(QStringLiteral("Ajouter un client"), QStringLiteral("Add customer")));
    m_nom->setLibelle(selon(QStringLiteral("Nom"), QStringLiteral("Name")));
    m_telephone->setLibelle(selon(QStringLiteral("Téléphone"), QStringLiteral("Phone")));
    m_whatsapp->setLibelle(QStringLiteral("WhatsApp"));
    m_email->setLibelle(QStringLiteral("Email"));
    m_adresse->setLibelle(selon(QStringLiteral("Adresse"), QStringLiteral("Address")));
    m_observations->setLibelle(selon(QStringLiteral("Observations"), QStringLiteral("Notes")));
    // A message already shown follows the language too.
    for (TextField* c : {m_nom, m_email}) {
        if (!c->erreur().isEmpty()) {
            // Running the rule again rebuilds the message in the new language. Fields without an
            // error are left alone, so a language change does not raise errors on a form not yet
            // submitted.
            c->valider();
        }
    }
    // Passes the present state back in, which rewords the button without unlocking a form whose
    // save is still running.
    setEnregistrement(enregistrement());
}

// Switches the form between idle and saving. The fields are locked along with the button because
// sauvegarder() has already copied their text: anything typed during the save would not be part of
// it.
void AjouterClientPage::setEnregistrement(bool enregistrement) {
    const QString texte = enregistrement ? selon(QStringLiteral("Enregistrement…"), QStringLiteral("Saving…"))
                                         : selon(QStringLiteral("Enregistrer"), QStringLiteral("Save"));
    m_bouton->setText(texte);
    m_bouton->setAccessibleName(texte);
    m_bouton->setOccupe(enregistrement);
    m_bouton->setEnabled(!enregistrement);
    // Called after the text is set, as the label differs in length between the two states and the
    // two languages.
    elargirPourLibelle(m_bouton);
    for (TextField* c : {m_nom, m_telephone, m_whatsapp, m_email, m_adresse, m_observations}) {
        c->setEnabled(!enregistrement);
    }
}

void AjouterClientPage::enregistrer() {
    bool valide = m_nom->valider();
    // valider() stands on the left of && so that the e-mail is checked even when the name has
    // failed. With an empty name and "abc" as e-mail, both fields are validated in one attempt;
    // the other way round, the second check would be skipped.
    valide = m_email->valider() && valide;
    // Also stops a submit that arrives while a save is running or after the page has finished,
    // which could otherwise store the customer twice.
    if (!valide || enregistrement() || estTerminee()) {
        return;
    }
    // The refusal speaks the language the save began in.
    const QString langue = Page::langue();
    sauvegarder(langue);
}

void AjouterClientPage::sauvegarder(const QString& langue) {
    Client client;
    // An edit carries over the id and the creation date, which the form does not show. A new
    // customer leaves here with neither set by this page.
    if (m_client) {
        client.id = m_client->id;
        client.dateCreation = m_client->dateCreation;
    }
    // An emptied field is kept as an empty text, not as an absent value.
    client.nom = m_nom->text().trimmed();
    client.telephone = m_telephone->text().trimmed();
    client.whatsapp = m_whatsapp->text().trimmed();
    client.email = m_email->text().trimmed();
    client.adresse = m_adresse->text().trimmed();
    client.observations = m_observations->text().trimmed();
    // On the worker: false when a new customer's name is already taken, nothing written.
    m_sauvegarde->lancerEnTache<bool>(
        [&clients = m_clients, client, nouveau = !m_client.has_value()] {
            if (nouveau) {
                // The search only supplies candidates; the refusal needs the whole name to match
                // once lowercased. For "awa", an existing "Awa" is a duplicate while "Awa Diop" is
                // not. An edit skips this test.
                const QString cle = client.nom.toLower();
                for (const Client& existant : clients.rechercherClients(client.nom)) {
                    if (existant.nom.toLower() == cle) {
                        return false;
                    }
                }
                clients.ajouterClient(client);
            } else {
                clients.modifierClient(client);
            }
            return true;
        },
        [this, langue](const bool& enregistre) -> EnregistrementFormulaire::Issue {
            if (!enregistre) {
                // Written out from the captured language rather than through messageDoublon(),
                // which would follow a language changed during the save.
                MessageBar::show(this,
                                 langue == QStringLiteral("en")
                                     ? QStringLiteral("A customer with this name already exists.")
                                     : QStringLiteral("Un client avec ce nom existe déjà."),
                                 MessageBar::Kind::Error);
                // No result means the page is not closed, so the name can be corrected and saved
                // again.
                return std::nullopt;
            }
            MessageBar::show(this,
                             selon(QStringLiteral("Client enregistré."), QStringLiteral("Customer saved.")),
                             MessageBar::Kind::Success);
            return QVariant(true);
        });
}

} // namespace zelvan
