/*
 * Lists customer documents under a search text, a type, a status and a period, and leads to the
 * pages that create or show one. A change to any of these ends in charger(), which takes a fresh
 * filter from the page's current state, hands the query to a task and stores its outcome.
 * afficher() then picks what the list shows from the loading flag, the error and the row count.
 * Pages pushed on the navigator answer through callbacks, which reload the list.
 */
#include "customers/ui/documents_clients_page.h"

#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "customers/ui/affichage_documents_clients.h"
#include "customers/ui/ajouter_document_client_page.h"
#include "customers/ui/detail_document_client_page.h"
#include "customers/ui/dialogues_documents_clients.h"
#include "customers/ui/documents_clients_modele.h"
#include "ui/background_task.h"
#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/filter_chips.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;

// These codes are both the values of the status chips and what filtre() passes on; their labels
// are made separately, so a change of language leaves the filter intact.
const QStringList& statutsOfferts() {
    static const QStringList statuts{DocumentClient::brouillon(), DocumentClient::valide(),
                                     DocumentClient::annule()};
    return statuts;
}
} // namespace

// The services are kept by reference and must outlive the page. When clientId is set, it goes into
// each query and is handed to the creation page as well.
DocumentsClientsPage::DocumentsClientsPage(DocumentClientService& documents,
                                           DocumentClientActionsService& actions, ClientService& clients,
                                           ProduitService& produits, PermissionAuthorizer& autorisations,
                                           Horloge& horloge, std::optional<qint64> clientId, QWidget* parent)
    : Page(parent), m_documents(documents), m_actions(actions), m_clients(clients), m_produits(produits),
      m_autorisations(autorisations), m_horloge(horloge), m_clientId(clientId) {
    setObjectName(QStringLiteral("documents-clients-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_boutonPeriode =
        m_cadre->addAction(QStringLiteral("documents-period"), Glyphes::icone(G::Calendrier, Qt::white),
                           QStringLiteral("Filtrer par période"), [this] { choisirPeriode(); });
    m_actualiser =
        m_cadre->addAction(QStringLiteral("documents-refresh"), Glyphes::icone(G::Actualiser, Qt::white),
                           QStringLiteral("Actualiser"), [this] { charger(); });

    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(QStringLiteral("documents-list"));
    m_modele = new DocumentsClientsModele(this);
    m_liste->setModele(m_modele);
    connect(m_liste, &ModelCardListView::carteActivee, this, &DocumentsClientsPage::ouvrirDocument);
    connect(m_liste, &ModelCardListView::reessayer, this, &DocumentsClientsPage::charger);

    m_recherche = new SearchField;
    m_recherche->setObjectName(QStringLiteral("documents-search"));
    m_recherche->lineEdit()->setClearButtonEnabled(true);
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    m_liste->ajouterEntete(m_recherche);

    m_types = new FilterChips(QStringLiteral("documents-type-"));
    m_types->setObjectName(QStringLiteral("documents-types"));
    connect(m_types, &FilterChips::valeurChoisie, this, [this](const QVariant& v) {
        // The same chip tapped again keeps its type; only "Tous" clears it.
        const QString nom = v.toString();
        // Type chips carry the name given by TypesDocumentClient::nom, which depuis turns back
        // into the enum; the "All" chip carries an empty string.
        m_type = nom.isEmpty() ? std::nullopt : std::optional(TypesDocumentClient::depuis(nom));
        charger();
    });
    // Eight types do not fit a narrow window: the row scrolls sideways.
    m_defilementTypes = new QScrollArea;
    m_defilementTypes->setObjectName(QStringLiteral("documents-types-scroll"));
    m_defilementTypes->setWidget(m_types);
    m_defilementTypes->setWidgetResizable(true);
    m_defilementTypes->setFrameShape(QFrame::NoFrame);
    m_defilementTypes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_defilementTypes->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_defilementTypes->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_liste->ajouterEntete(m_defilementTypes);

    m_statuts = new FilterChips(QStringLiteral("documents-status-"));
    m_statuts->setObjectName(QStringLiteral("documents-statuses"));
    connect(m_statuts, &FilterChips::valeurChoisie, this, [this](const QVariant& v) {
        const QString code = v.toString();
        m_statut = code.isEmpty() ? std::nullopt : std::optional(code);
        charger();
    });
    m_liste->ajouterEntete(m_statuts);

    // The right is read once, here: a change of rights shows only on a new page. Without it no
    // button is created, which is why retranslate() tests m_nouveau.
    if (m_autorisations.peut(PermissionsApplication::documentsClientsCreer)) {
        m_nouveau = new ZelvanButton(ZelvanButton::Genre::Plein);
        m_nouveau->setObjectName(QStringLiteral("documents-new"));
        m_nouveau->setIcone(G::Plus);
        connect(m_nouveau, &QPushButton::clicked, this, &DocumentsClientsPage::creer);
        m_cadre->setFloatingActionButton(m_nouveau);
    }
    m_cadre->setBody(m_liste);
    layout->addWidget(m_cadre);
    // retranslate() touches the widgets built above, so it is connected only once they exist. The
    // first load comes last because it shows its state in the list at once.
    connectRetranslation();
    charger();
}

void DocumentsClientsPage::retranslate() {
    m_cadre->setTitle(selon("Documents clients", "Customer documents"));
    m_boutonPeriode->setToolTip(selon("Filtrer par période", "Filter by period"));
    m_boutonPeriode->setAccessibleName(m_boutonPeriode->toolTip());
    m_actualiser->setToolTip(selon("Actualiser", "Refresh"));
    m_actualiser->setAccessibleName(m_actualiser->toolTip());
    m_recherche->setIndication(selon("Référence ou client", "Reference or customer"));
    QList<QPair<QString, QVariant>> types{{selon("Tous", "All"), QString()}};
    for (const TypeDocumentClient type : kTypesDocumentClient)
        types << qMakePair(AffichageDocumentsClients::libelleType(type),
                           QVariant(TypesDocumentClient::nom(type)));
    m_types->setOptions(types);
    // The options were just rebuilt with new labels, so the choice is put back from m_type, which
    // holds it independently of the chips.
    m_types->setValeur(m_type ? TypesDocumentClient::nom(*m_type) : QString());
    // The row's height follows its chips (known once they exist), with room for the bar
    // that scrolls it on a narrow window.
    m_defilementTypes->setFixedHeight(m_types->sizeHint().height() +
                                      m_defilementTypes->horizontalScrollBar()->sizeHint().height() + 4);
    QList<QPair<QString, QVariant>> statuts{{selon("Tous les statuts", "All statuses"), QString()}};
    for (const QString& code : statutsOfferts())
        statuts << qMakePair(AffichageDocumentsClients::libelleStatut(code), QVariant(code));
    m_statuts->setOptions(statuts);
    m_statuts->setValeur(m_statut.value_or(QString()));
    if (m_nouveau) {
        m_nouveau->setText(selon("Nouveau", "New"));
        m_nouveau->setAccessibleName(m_nouveau->text());
    }
    majIconePeriode();
    // The cards take their labels from the model, so the reset makes the view ask for them again;
    // afficher() then renews the text of an empty or failed list.
    m_modele->rafraichir();
    afficher();
}

void DocumentsClientsPage::majIconePeriode() {
    // The title bar is the primary colour: a chosen period shows in the warning colour there.
    m_boutonPeriode->setIcon(
        Glyphes::icone(G::Calendrier, m_periode ? QColor::fromRgb(ModuleTheme::warning) : QColor(Qt::white)));
    // Gives the state shown by the icon's colour as a value that can be read from the button.
    m_boutonPeriode->setProperty("periodeActive", m_periode.has_value());
}

// Copies the current choices into a separate value. A choice not made stays an empty optional, and
// a period is set as a whole or not at all.
FiltreDocumentsClients DocumentsClientsPage::filtre() const {
    FiltreDocumentsClients f;
    f.clientId = m_clientId;
    if (m_periode) {
        f.debut = QDateTime(m_periode->first, QTime(0, 0));
        f.fin = QDateTime(m_periode->second, QTime(0, 0));
    }
    f.recherche = m_recherche->text();
    f.statut = m_statut;
    f.type = m_type;
    return f;
}

void DocumentsClientsPage::charger() {
    DocumentClientService& service = m_documents;
    // The filter is captured by value and the service by reference, so the query never reads the
    // page's members, which the user may change while it runs.
    const FiltreDocumentsClients f = filtre();
    // Raised before the launch, so that the handlers are what lowers it, and the afficher() at the
    // end shows the loading state without waiting for them.
    m_chargement = true;
    m_chargements.lancer<QList<DocumentClient>>(
        this, [&service, f] { return service.lister(f); },
        [this](const QList<DocumentClient>& documents) {
            m_modele->remplacer(documents);
            m_chargement = false;
            m_erreur.reset();
            afficher();
        },
        [this](std::exception_ptr erreur) {
            // The model keeps the rows of the last successful load; the error hides them until a
            // later load succeeds.
            m_chargement = false;
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
    afficher();
}

void DocumentsClientsPage::afficher() {
    // The order matters. During a retry m_erreur still holds the previous failure, so loading is
    // tested first; after a failure old rows may remain, so the error is tested before the row
    // count.
    if (m_chargement)
        m_liste->afficherChargement();
    else if (m_erreur)
        m_liste->afficherErreur(*m_erreur, selon("Réessayer", "Retry"));
    else if (m_modele->rowCount() == 0)
        m_liste->afficherVide(selon("Aucun document client.", "No customer documents."));
    else
        m_liste->afficherElements();
}

void DocumentsClientsPage::choisirPeriode() {
    // A second click while the dialog is open does nothing.
    if (m_dialoguePeriode)
        return;
    m_dialoguePeriode = new DialoguePeriodeDocuments(m_horloge.aujourdhui(), m_periode, this);
    m_dialoguePeriode->setAttribute(Qt::WA_DeleteOnClose);
    // The signal arrives while the dialog can still be read, its deletion on close being deferred.
    // A cancelled dialog leaves the period and the list as they were.
    connect(m_dialoguePeriode, &QDialog::accepted, this, [this] {
        if (!m_dialoguePeriode)
            return;
        m_periode = m_dialoguePeriode->periode();
        majIconePeriode();
        charger();
    });
    // open() returns at once, so the result can only be collected through the signal above.
    m_dialoguePeriode->open();
}

void DocumentsClientsPage::creer() {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    // The callback may run after this page is gone; the QPointer is then null, where a captured
    // this would dangle.
    QPointer<DocumentsClientsPage> page(this);
    navigateur->push(new AjouterDocumentClientPage(m_documents, m_clients, m_produits, m_clientId),
                     [page](const QVariant& resultat) {
                         // A creation page closed without a value changes nothing here, so the
                         // list is not reloaded.
                         if (page && resultat.isValid() && !resultat.isNull())
                             page->charger();
                     });
}

void DocumentsClientsPage::ouvrirDocument(int ligne) {
    Navigator* navigateur = Navigator::of(this);
    // The id is optional, and a document without one cannot be opened. The range is checked before
    // at() is reached.
    if (!navigateur || ligne < 0 || ligne >= m_modele->rowCount() || !m_modele->documents().at(ligne).id)
        return;
    ouvrirParId(*m_modele->documents().at(ligne).id);
}

// Works from an id alone, so it can open a document the current filters leave out. The callback
// calls it again when the closed page returns a LongLong: if page 12 closes with 15, the list
// reloads and 15 opens, and that page can lead to another in the same way. Other results only
// reload the list.
void DocumentsClientsPage::ouvrirParId(qint64 id) {
    Navigator* navigateur = Navigator::of(this);
    if (!navigateur)
        return;
    QPointer<DocumentsClientsPage> page(this);
    navigateur->push(new DetailDocumentClientPage(m_documents, m_actions, m_autorisations, id),
                     [page](const QVariant& resultat) {
                         if (!page)
                             return;
                         // The reload does not depend on the result, because the detail page can
                         // change or delete the document and still close without a value.
                         page->charger();
                         // A duplication closes the source's page with the new draft, whose
                         // page takes its place above the list.
                         if (resultat.typeId() == QMetaType::LongLong)
                             page->ouvrirParId(resultat.toLongLong());
                     });
}

} // namespace zelvan
