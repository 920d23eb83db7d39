/*
 * Lists the customers matching a search and opens the pages that show or create one. Each change
 * of the text, of the session or on a return from another page goes through charger, which reads
 * the list on a worker and then asks for the figures. State is kept in a loading flag, an optional
 * error and the model; afficher alone turns these into what the list area shows, so it must run
 * after each change to them.
 */
#include "customers/ui/clients_page.h"

#include "core/permissions_application.h"
#include "customers/client_service.h"
#include "customers/ui/ajouter_client_page.h"
#include "customers/ui/clients_modele.h"
#include "security/auth_session_notifier.h"
#include "security/security_context_service.h"
#include "security/ui/permission_builder.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvan {

ClientsPage::ClientsPage(ClientService& clients, SecurityContextService& securite,
                         DetailClientPage::FabriqueSections sections, QWidget* parent)
    : Page(parent), m_clients(clients), m_securite(securite), m_sections(std::move(sections)) {
    setObjectName(QStringLiteral("clients-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_cadre = new ZelvanModuleScaffold;
    m_liste = new ModelCardListView(820);
    m_liste->setObjectName(QStringLiteral("customers-list"));
    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("customers-search"));
    m_liste->ajouterEntete(m_recherche);
    m_compte = new StyledLabel;
    m_compte->setObjectName(QStringLiteral("customers-count"));
    m_compte->setTaille(10.5, QFont::DemiBold);
    m_liste->ajouterEntete(m_compte);
    m_modele = new ClientsModele(this);
    m_liste->setModele(m_modele);
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    connect(m_liste, &ModelCardListView::reessayer, this, &ClientsPage::charger);
    connect(m_liste, &ModelCardListView::carteActivee, this, &ClientsPage::ouvrirDetail);
    connect(m_liste, &ModelCardListView::actionDeclenchee, this,
            [this](int ligne, const QString&) { ouvrirDetail(ligne); });
    m_cadre->setBody(m_liste);

    // The floating button lives in the frame; the builder only says whether it exists, and
    // takes it away with the anchor it makes when the right goes.
    QPointer<ZelvanModuleScaffold> cadre(m_cadre);
    m_gardeAjout = new PermissionBuilder(
        PermissionsApplication::clientsCreer,
        [this, cadre](QWidget* parent) -> QWidget* {
            // The builder needs a widget to own, but the button sits in the frame: this empty
            // anchor takes no room and its destruction signals that the button must go.
            auto* ancre = new QWidget(parent);
            ancre->setFixedSize(0, 0);
            auto* bouton = new QPushButton;
            bouton->setObjectName(QStringLiteral("customers-add"));
            bouton->setIcon(Glyphes::icone(Glyphes::Glyphe::PersonneAjout, Qt::white));
            bouton->setIconSize(QSize(24, 24));
            bouton->setText(selon("Ajouter un client", "Add customer"));
            bouton->setAccessibleName(bouton->text());
            connect(bouton, &QPushButton::clicked, this, &ClientsPage::ajouterClient);
            m_ajouter = bouton;
            m_cadre->setFloatingActionButton(bouton);
            // The button is the context of the connection, so nothing runs if it dies before the
            // anchor. Comparing it with the current one keeps a late destruction from removing a
            // newer button.
            connect(ancre, &QObject::destroyed, bouton, [cadre, bouton] {
                if (cadre && cadre->floatingActionButton() == bouton)
                    cadre->setFloatingActionButton(nullptr);
            });
            return ancre;
        },
        m_securite);
    m_gardeAjout->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(new PermissionGuard(PermissionsApplication::clientsVoir, m_cadre, m_securite), 1);
    layout->addWidget(m_gardeAjout);
    // Another user may see other customers or hold other rights, so the list is read again.
    connect(&m_securite.session(), &AuthSessionNotifier::changed, this, [this] { charger(); });
    connectRetranslation();
    charger();
}

void ClientsPage::retranslate() {
    m_cadre->setTitle(selon("Gestion des clients", "Customer management"));
    m_recherche->setIndication(
        selon("Nom, téléphone, WhatsApp, e-mail, adresse", "Name, phone, WhatsApp, email, address"));
    m_recherche->lineEdit()->setAccessibleName(selon("Rechercher un client", "Search customers"));
    // The pointer is null while the builder has made no button, or once the button has been
    // destroyed.
    if (m_ajouter) {
        m_ajouter->setText(selon("Ajouter un client", "Add customer"));
        m_ajouter->setAccessibleName(m_ajouter->text());
        // The size hint is taken after the new text is set, so that the longer of the two
        // languages is not cut.
        m_ajouter->setMinimumWidth(qMax(ModuleTheme::floatingActionSize, m_ajouter->sizeHint().width() + 8));
        m_ajouter->adjustSize();
    }
    m_modele->rafraichir();
    afficher();
}

void ClientsPage::charger() {
    // A text made only of spaces counts as empty and brings the whole list.
    const QString texte = m_recherche->text().trimmed();
    m_chargement = true;
    m_erreur.reset();
    afficher();
    // The worker captures the service and the text, not the page, and so touches no widget.
    ClientService& service = m_clients;
    m_derniere.lancer<QList<Client>>(
        this,
        [&service, texte] {
            return texte.isEmpty() ? service.recupererClients() : service.rechercherClients(texte);
        },
        [this](const QList<Client>& clients) {
            // The model is filled before afficher counts it, and the figures are asked for last
            // because filling the model clears them.
            m_modele->remplacer(clients);
            m_chargement = false;
            afficher();
            chargerResumes();
        },
        [this](std::exception_ptr erreur) {
            m_erreur = selon("Échec du chargement : ", "Loading failed: ") + BackgroundTask::message(erreur);
            m_chargement = false;
            afficher();
        });
}

// Reads the figures of the customers in one call, whatever the search; the model then picks by id
// those its cards need.
void ClientsPage::chargerResumes() {
    ClientService& service = m_clients;
    // Launched through the same counter: a search typed meanwhile drops these figures too.
    m_derniere.lancer<QHash<qint64, ResumeClient>>(
        this, [&service] { return service.resumesClients(); },
        [this](const QHash<qint64, ResumeClient>& resumes) { m_modele->setResumes(resumes); },
        // Cards without their figures would read as still loading: the failure shows instead.
        [this](std::exception_ptr erreur) {
            m_erreur = selon("Échec du chargement : ", "Loading failed: ") + BackgroundTask::message(erreur);
            afficher();
        });
}

// Loading wins over an error, and an error over an empty list. During a reload the count is still
// that of the previous list, since the model is replaced only when the answer arrives.
void ClientsPage::afficher() {
    const qsizetype n = m_modele->clients().size();
    m_compte->setText(QString::number(n) + selon(" client(s)", " customer(s)"));
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    else if (n == 0)
        m_liste->afficherVide(selon("Aucun client enregistré", "No customers recorded"));
    else
        m_liste->afficherElements();
}

void ClientsPage::ouvrirDetail(int ligne) {
    auto* nav = Navigator::of(this);
    // The model shows its customers unfiltered, so a card's row is also its index in the list. A
    // customer without an id has no sheet to open.
    if (!nav || ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->clients().at(ligne).id)
        return;
    // This page may be gone by the time the other one closes, so the callback holds a pointer that
    // turns null.
    QPointer<ClientsPage> moi(this);
    // A page made without a section factory passes an empty list instead of calling it.
    auto* detail = new DetailClientPage(*m_modele->clients().at(ligne).id, m_clients, m_securite,
                                        m_sections ? m_sections() : QList<SectionFiche*>{});
    detail->setOuvrirDocuments(m_ouvrirDocuments);
    nav->push(detail, [moi](const QVariant&) {
        // Whatever happened there, the list reads again with the current text.
        if (moi)
            moi->charger();
    });
}

void ClientsPage::ajouterClient() {
    auto* nav = Navigator::of(this);
    // The right is asked for again because this method is public and can be called without the
    // button.
    if (!nav || !m_securite.peut(PermissionsApplication::clientsCreer))
        return;
    QPointer<ClientsPage> moi(this);
    nav->push(new AjouterClientPage(m_clients), [moi](const QVariant& resultat) {
        // Leaving the entry page without a true result changes nothing, so the list is kept as it
        // is.
        if (moi && resultat.toBool())
            moi->charger();
    });
}

} // namespace zelvan
