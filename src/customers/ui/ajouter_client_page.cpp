#include "customers/ui/ajouter_client_page.h"

#include "customers/client_service.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/largeur_bouton.h"
#include "ui/forms/primary_button.h"
#include "ui/forms/text_field.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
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
    m_nom->setRegle(
        [](const QString& texte) { return texte.trimmed().isEmpty() ? messageNomObligatoire() : QString(); });
    // Tested on the text as typed.
    m_email->setRegle([](const QString& texte) {
        return !texte.isEmpty() && !texte.contains(QLatin1Char('@')) ? messageEmailInvalide() : QString();
    });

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

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    connectRetranslation();
}

QString AjouterClientPage::messageNomObligatoire() {
    return selonLangue(QStringLiteral("Nom obligatoire."), QStringLiteral("Name is required."));
}

QString AjouterClientPage::messageEmailInvalide() {
    return selonLangue(QStringLiteral("Adresse e-mail invalide."), QStringLiteral("Invalid email address."));
}

QString AjouterClientPage::messageDoublon() {
    return selonLangue(QStringLiteral("Un client avec ce nom existe déjà."),
                       QStringLiteral("A customer with this name already exists."));
}

void AjouterClientPage::retranslate() {
    m_cadre->setTitle(m_client
                          ? selonLangue(QStringLiteral("Modifier le client"), QStringLiteral("Edit customer"))
                          : selonLangue(QStringLiteral("Ajouter un client"), QStringLiteral("Add customer")));
    m_nom->setLibelle(selonLangue(QStringLiteral("Nom"), QStringLiteral("Name")));
    m_telephone->setLibelle(selonLangue(QStringLiteral("Téléphone"), QStringLiteral("Phone")));
    m_whatsapp->setLibelle(QStringLiteral("WhatsApp"));
    m_email->setLibelle(QStringLiteral("Email"));
    m_adresse->setLibelle(selonLangue(QStringLiteral("Adresse"), QStringLiteral("Address")));
    m_observations->setLibelle(selonLangue(QStringLiteral("Observations"), QStringLiteral("Notes")));
    // A message already shown follows the language too.
    for (TextField* c : {m_nom, m_email}) {
        if (!c->erreur().isEmpty()) {
            c->valider();
        }
    }
    setEnregistrement(m_enregistrement);
}

void AjouterClientPage::setEnregistrement(bool enregistrement) {
    m_enregistrement = enregistrement;
    const QString texte = enregistrement
                              ? selonLangue(QStringLiteral("Enregistrement…"), QStringLiteral("Saving…"))
                              : selonLangue(QStringLiteral("Enregistrer"), QStringLiteral("Save"));
    m_bouton->setText(texte);
    m_bouton->setAccessibleName(texte);
    m_bouton->setOccupe(enregistrement);
    m_bouton->setEnabled(!enregistrement);
    elargirPourLibelle(m_bouton);
    for (TextField* c : {m_nom, m_telephone, m_whatsapp, m_email, m_adresse, m_observations}) {
        c->setEnabled(!enregistrement);
    }
}

void AjouterClientPage::enregistrer() {
    bool valide = m_nom->valider();
    valide = m_email->valider() && valide;
    if (!valide || m_enregistrement || m_ferme) {
        return;
    }
    setEnregistrement(true);
    // The refusal speaks the language the save began in.
    const QString langue = Page::langue();
    // One turn of the event loop first, so that the saving state is on screen while the
    // transaction runs and a second press finds the page saving.
    QPointer<AjouterClientPage> page(this);
    QTimer::singleShot(0, this, [page, langue] {
        if (page) {
            page->sauvegarder(langue);
        }
    });
}

void AjouterClientPage::sauvegarder(const QString& langue) {
    Client client;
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
    QPointer<AjouterClientPage> page(this);
    try {
        if (!m_client) {
            const QString cle = client.nom.toLower();
            for (const Client& existant : m_clients.rechercherClients(client.nom)) {
                if (existant.nom.toLower() == cle) {
                    MessageBar::show(this,
                                     langue == QStringLiteral("en")
                                         ? QStringLiteral("A customer with this name already exists.")
                                         : QStringLiteral("Un client avec ce nom existe déjà."),
                                     MessageBar::Kind::Error);
                    setEnregistrement(false);
                    return;
                }
            }
            m_clients.ajouterClient(client);
        } else {
            m_clients.modifierClient(client);
        }
    } catch (const std::exception& erreur) {
        if (page) {
            MessageBar::showFailure(page, {}, erreur);
            page->setEnregistrement(false);
        }
        return;
    }
    MessageBar::show(this,
                     selonLangue(QStringLiteral("Client enregistré."), QStringLiteral("Customer saved.")),
                     MessageBar::Kind::Success);
    // The page is leaving: it stays in its saving state until it is gone.
    fermer(true);
}

void AjouterClientPage::fermer(const QVariant& resultat) {
    if (m_ferme) {
        return;
    }
    m_ferme = true;
    emit termine(resultat);
    if (Navigator* navigateur = Navigator::of(this); navigateur && navigateur->current() == this) {
        navigateur->pop(resultat);
    }
}

} // namespace zelvan
