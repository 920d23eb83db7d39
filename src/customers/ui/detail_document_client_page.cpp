/*
 * Shows one customer document with its lines and payments, and runs the actions offered on it.
 * charger() reads the document into m_document, and afficher() then sets the visible state and has
 * remplir() rebuild the details. Actions that need background work go through executer(), which
 * uses m_occupe to let one run at a time and disables the menu and the preview meanwhile. PDF
 * actions prepare the file on the worker, then hand it over on the UI thread. A deposit ends with
 * a new charger(), while a duplication or a deletion ends the page with a result for its opener.
 */
#include "customers/ui/detail_document_client_page.h"

#include "core/deja_enregistre_exception.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "customers/document_client_service.h"
#include "customers/ui/affichage_documents_clients.h"
#include "customers/ui/apercu_document_client_page.h"
#include "customers/ui/dialogues_documents_clients.h"
#include "ui/background_task.h"
#include "ui/feedback/circular_progress.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/feedback/message_bar.h"
#include "ui/forms/action_menu_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/navigator.h"
#include "ui/theme/display_formats.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvan {

namespace {
using G = Glyphes::Glyphe;
using P = PermissionsApplication;

// The common frame of the information, line and payment cards. The name becomes the object name by
// which a card can be found.
Card* carte(const QString& nom) {
    auto* c = new Card;
    c->setObjectName(nom);
    c->setCouleurs(QColor::fromRgb(ModuleTheme::surface), QColor::fromRgb(ModuleTheme::divider));
    c->contenu()->setContentsMargins(16, 12, 16, 12);
    return c;
}

// A card of one line or payment: a title, a subtitle and the amount at the end.
Card* rangee(const QString& nom, const QString& titre, const QString& sousTitre, const QString& montant) {
    Card* c = carte(nom);
    auto* h = new QHBoxLayout;
    auto* textes = new QVBoxLayout;
    auto* t = new StyledLabel(titre);
    t->setTaille(11, QFont::DemiBold);
    t->setWordWrap(true);
    auto* s = new StyledLabel(sousTitre, StyledLabel::Role::Secondaire);
    s->setWordWrap(true);
    textes->addWidget(t);
    textes->addWidget(s);
    h->addLayout(textes, 1);
    // Product names, payment references and modes are stored texts, so markup characters in them
    // must show as they are.
    for (StyledLabel* texte : {t, s})
        texte->setTextFormat(Qt::PlainText);
    auto* m = new StyledLabel(montant);
    m->setTextFormat(Qt::PlainText);
    // Derived from the card's name: the card "document-line-0" has its amount in
    // "document-line-0-amount".
    m->setObjectName(nom + QStringLiteral("-amount"));
    m->setTaille(11, QFont::Bold);
    h->addWidget(m, 0, Qt::AlignVCenter);
    c->contenu()->addLayout(h);
    return c;
}
} // namespace

DetailDocumentClientPage::DetailDocumentClientPage(DocumentClientService& documents,
                                                   DocumentClientActionsService& actions,
                                                   PermissionAuthorizer& autorisations, qint64 id,
                                                   QWidget* parent)
    : Page(parent), m_documents(documents), m_actions(actions), m_autorisations(autorisations), m_id(id) {
    setObjectName(QStringLiteral("detail-document-client-page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
    m_apercu =
        m_cadre->addAction(QStringLiteral("document-pdf-preview"), Glyphes::icone(G::Document, Qt::white),
                           QStringLiteral("Aperçu PDF"), [this] { apercu(); });
    m_menu = new ActionMenuButton(QStringLiteral("Actions"));
    m_menu->setObjectName(QStringLiteral("document-actions"));
    m_menu->setIcon(Glyphes::icone(G::MenuPoints, Qt::white));
    // Given as a function and not as a fixed list, so each call works out the entries from the
    // current language, permissions and document state.
    m_menu->setEntrees([this] {
        QList<ActionMenuButton::Entree> entrees;
        for (const auto& [texte, valeur] : entreesMenu())
            entrees << ActionMenuButton::Entree{texte, valeur};
        return entrees;
    });
    // The signal carries the entry's code, such as "partager", and not its label, so the dispatch
    // does not depend on the language.
    connect(m_menu, &ActionMenuButton::entreeChoisie, this, &DetailDocumentClientPage::executerEntree);
    m_cadre->addActionWidget(m_menu);

    auto* colonne = new CenteredScrollColumn(760);
    colonne->setCentrageVertical(false);
    colonne->setMarges(20, 20);
    auto* f = colonne->colonne();
    f->setSpacing(12);
    // The progress, the error text and the content sit in the same column; afficher() shows the
    // one that fits the state.
    m_progression = new CircularProgress(44);
    f->addWidget(m_progression, 0, Qt::AlignHCenter);
    m_texteErreur = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_texteErreur->setObjectName(QStringLiteral("document-error"));
    m_texteErreur->setAlignment(Qt::AlignCenter);
    m_texteErreur->setWordWrap(true);
    f->addWidget(m_texteErreur);

    m_contenu = new QWidget;
    m_contenu->setObjectName(QStringLiteral("document-content"));
    auto* c = new QVBoxLayout(m_contenu);
    c->setContentsMargins(0, 0, 0, 0);
    c->setSpacing(10);
    m_titreType = new StyledLabel;
    m_titreType->setObjectName(QStringLiteral("document-type"));
    m_titreType->setTaille(18, QFont::Bold);
    c->addWidget(m_titreType);
    Card* infos = carte(QStringLiteral("document-info"));
    auto* hote = new QWidget;
    // The grid lives on its own widget inside the card. remplir() empties and refills it, while
    // the card and the column settings below stay.
    m_grille = new QGridLayout(hote);
    m_grille->setContentsMargins(0, 0, 0, 0);
    m_grille->setHorizontalSpacing(14);
    m_grille->setVerticalSpacing(8);
    m_grille->setColumnMinimumWidth(0, 120);
    m_grille->setColumnStretch(1, 1);
    infos->contenu()->addWidget(hote);
    c->addWidget(infos);
    m_titreArticles = new StyledLabel;
    m_titreArticles->setTaille(13, QFont::Bold);
    c->addWidget(m_titreArticles);
    m_lignes = new QVBoxLayout;
    m_lignes->setSpacing(8);
    c->addLayout(m_lignes);
    m_titrePaiements = new StyledLabel;
    m_titrePaiements->setTaille(13, QFont::Bold);
    c->addWidget(m_titrePaiements);
    m_paiements = new QVBoxLayout;
    m_paiements->setSpacing(8);
    c->addLayout(m_paiements);
    f->addWidget(m_contenu);
    f->addStretch(1);

    m_cadre->setBody(colonne);
    layout->addWidget(m_cadre);
    // These come after the widgets are built, since retranslate() and afficher() dereference them.
    connectRetranslation();
    charger();
}

// Sets the two action texts; the title, headings and details follow through afficher(), which
// rebuilds them with the current language.
void DetailDocumentClientPage::retranslate() {
    m_menu->setInfobulle(selon("Actions du document", "Document actions"));
    m_apercu->setToolTip(selon("Aperçu PDF", "PDF preview"));
    m_apercu->setAccessibleName(m_apercu->toolTip());
    afficher();
}

void DetailDocumentClientPage::charger() {
    // The worker takes the service and the id, not the page, so it touches no member while the UI
    // thread uses them. The service has to outlive the task.
    DocumentClientService& service = m_documents;
    const qint64 id = m_id;
    BackgroundTask::lancer<std::optional<DocumentClientComplet>>(
        this, [&service, id] { return service.recupererParId(id); },
        [this](const std::optional<DocumentClientComplet>& document) {
            m_chargement = false;
            m_document = document;
            // A missing document is an answer and not an exception, so it gets its own message.
            // Finding the document clears an earlier error.
            m_erreur = document ? std::nullopt
                                : std::optional(selon("Document introuvable.", "Document not found."));
            afficher();
        },
        [this](std::exception_ptr erreur) {
            m_chargement = false;
            // m_document is left alone: after a failed reload the title still shows its reference,
            // while the error text hides the content.
            m_erreur = BackgroundTask::message(erreur);
            afficher();
        });
}

// Runs travail on the worker, then succes or the error message on the page. With libererApres the
// page is released before succes; without it, succes has to see that liberer() is called on every
// path, or the menu and the preview stay disabled.
template <typename T>
void DetailDocumentClientPage::executer(std::function<T()> travail, std::function<void(const T&)> succes,
                                        bool libererApres) {
    // A second action is dropped silently: neither its work nor its callbacks run.
    if (m_occupe)
        return;
    m_occupe = true;
    // Disables the menu and the preview at once, before the work starts.
    afficher();
    BackgroundTask::lancer<T>(
        this, std::move(travail),
        [this, succes = std::move(succes), libererApres](const T& valeur) {
            // The release comes first because succes may end the page, as a duplication does;
            // nothing here touches the page after succes.
            if (libererApres)
                liberer();
            succes(valeur);
        },
        [this](std::exception_ptr erreur) {
            // A failure releases the page whatever libererApres says, so succes has to care about
            // release just for the paths it starts itself.
            liberer();
            montrerEchec(erreur);
        });
}

void DetailDocumentClientPage::liberer() {
    // The flag and the display change together; clearing the flag alone would leave the buttons
    // disabled.
    m_occupe = false;
    afficher();
}

void DetailDocumentClientPage::montrerEchec(std::exception_ptr erreur) {
    MessageBar::show(this, BackgroundTask::message(erreur), MessageBar::Kind::Error);
}

// Gives pairs of label and code. executerEntree() reads the same list to decide what may run, so a
// condition added here governs both the menu and the dispatch.
QList<QPair<QString, QString>> DetailDocumentClientPage::entreesMenu() const {
    QList<QPair<QString, QString>> entrees;
    if (m_occupe)
        return entrees;
    entrees << qMakePair(selon("Partager PDF", "Share PDF"), QStringLiteral("partager"));
    entrees << qMakePair(selon("Enregistrer le PDF", "Save PDF"), QStringLiteral("enregistrer"));
    entrees << qMakePair(selon("Imprimer en thermique", "Print on thermal printer"),
                         QStringLiteral("thermique"));
    if (m_autorisations.peut(P::documentsClientsCreer)) {
        entrees << qMakePair(selon("Enregistrer un acompte", "Record a deposit"), QStringLiteral("acompte"));
        entrees << qMakePair(selon("Dupliquer", "Duplicate"), QStringLiteral("dupliquer"));
    }
    // Deleting needs three things: a loaded document, its draft state and the permission. Before
    // the first answer m_document is empty and the entry is absent.
    if (m_document && m_document->document.estBrouillon() &&
        m_autorisations.peut(P::documentsClientsSupprimerBrouillon))
        entrees << qMakePair(selon("Supprimer le brouillon", "Delete draft"), QStringLiteral("supprimer"));
    return entrees;
}

void DetailDocumentClientPage::executerEntree(const QString& valeur) {
    // The list is computed again at the moment of the choice. An entry shown earlier but no longer
    // offered, such as "supprimer" once a reload shows that the document is not a draft any more,
    // is ignored.
    bool offerte = false;
    for (const auto& entree : entreesMenu())
        offerte = offerte || entree.second == valeur;
    if (!offerte)
        return;
    if (valeur == QLatin1String("partager"))
        partager();
    else if (valeur == QLatin1String("enregistrer"))
        enregistrerPdf();
    else if (valeur == QLatin1String("thermique"))
        imprimerThermique();
    else if (valeur == QLatin1String("acompte"))
        acompte();
    else if (valeur == QLatin1String("dupliquer"))
        dupliquer();
    else if (valeur == QLatin1String("supprimer"))
        supprimerBrouillon();
}

// Passes false to executer(), so the page stays busy from the preparation of the PDF until the
// preview is closed.
void DetailDocumentClientPage::apercu() {
    DocumentClientActionsService& actions = m_actions;
    const qint64 id = m_id;
    executer<DocumentClientPrepare>([&actions, id] { return actions.preparerPdf(id); },
                                    [this](const DocumentClientPrepare& prepare) {
                                        Navigator* navigateur = Navigator::of(this);
                                        if (!navigateur) {
                                            // With no navigator there is no preview whose closing
                                            // could release the page, so it is done here.
                                            liberer();
                                            return;
                                        }
                                        // This page may be gone by the time the preview closes,
                                        // hence the guarded pointer tested in the callback.
                                        QPointer<DetailDocumentClientPage> page(this);
                                        navigateur->push(new ApercuDocumentClientPage(m_actions, prepare),
                                                         [page](const QVariant&) {
                                                             if (page)
                                                                 page->liberer();
                                                         });
                                    },
                                    false);
}

void DetailDocumentClientPage::partagerPrepare(const DocumentClientPrepare& prepare, bool enregistrer) {
    // The save dialog belongs to the UI thread; a cancelled one writes nothing and says nothing.
    try {
        // Both calls give the path of the written file, or nothing when no file was written; the
        // flag chooses between them.
        const std::optional<QString> chemin =
            enregistrer ? m_actions.enregistrerPdf(prepare) : m_actions.partagerPdf(prepare);
        if (chemin) {
            // The path is copied into the action because the button can be pressed long after this
            // method has returned.
            MessageBar::showWithAction(this, selon("Document enregistré.", "Document saved."),
                                       MessageBar::Kind::Success, selon("Ouvrir le dossier", "Open folder"),
                                       [this, c = *chemin] { m_actions.ouvrirDossier(c); });
        }
    } catch (...) {
        // This runs in the success callback, after the background work has ended, so the error
        // handler of executer() does not cover it. The failure is shown here in the same way.
        montrerEchec(std::current_exception());
    }
}

void DetailDocumentClientPage::partager() {
    DocumentClientActionsService& actions = m_actions;
    const qint64 id = m_id;
    // Two stages: the PDF is prepared on the worker, then partagerPrepare() takes over on the UI
    // thread, with false for sharing.
    executer<DocumentClientPrepare>(
        [&actions, id] { return actions.preparerPdf(id); },
        [this](const DocumentClientPrepare& prepare) { partagerPrepare(prepare, false); });
}

void DetailDocumentClientPage::enregistrerPdf() {
    DocumentClientActionsService& actions = m_actions;
    const qint64 id = m_id;
    // Same path as partager(), with true so that partagerPrepare() saves the file instead of
    // sharing it.
    executer<DocumentClientPrepare>(
        [&actions, id] { return actions.preparerPdf(id); },
        [this](const DocumentClientPrepare& prepare) { partagerPrepare(prepare, true); });
}

// Chains two asynchronous steps, the search for the default printer and then the printing, under a
// single busy period. Hence the false given to executer(): each way out below calls liberer()
// itself.
void DetailDocumentClientPage::imprimerThermique() {
    DocumentClientActionsService& actions = m_actions;
    executer<std::optional<ImprimanteConfiguree>>(
        [&actions] { return actions.imprimanteParDefaut(); },
        [this](const std::optional<ImprimanteConfiguree>& imprimante) {
            if (!imprimante) {
                // No printing follows on this path, so the page is released before the message.
                liberer();
                MessageBar::show(
                    this, selon("Aucune imprimante thermique par défaut.", "No default thermal printer."),
                    MessageBar::Kind::Error);
                return;
            }
            // Printing reports through its own two callbacks, and the page stays busy until one of
            // them runs.
            m_actions.imprimerThermique(
                this, m_id, *imprimante,
                [this](const ResultatImpression& resultat) {
                    liberer();
                    // A print can fail without an exception: the result then carries the message
                    // to show. A successful one says nothing.
                    if (!resultat.reussi())
                        MessageBar::show(this, resultat.message, MessageBar::Kind::Error);
                },
                [this](std::exception_ptr erreur) {
                    liberer();
                    montrerEchec(erreur);
                });
        },
        false);
}

void DetailDocumentClientPage::acompte() {
    // One deposit dialog at a time, and none while another action runs.
    if (m_occupe || m_dialogueAcompte)
        return;
    m_dialogueAcompte = new DialogueAcompte(this);
    m_dialogueAcompte->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialogueAcompte, &QDialog::accepted, this, [this] {
        if (!m_dialogueAcompte || !m_dialogueAcompte->saisie())
            return;
        // Copied out of the dialog, which is deleted on closing while the background work still
        // needs the values.
        const SaisieAcompte saisie = *m_dialogueAcompte->saisie();
        DocumentClientService& service = m_documents;
        const qint64 id = m_id;
        // The same amount, mode and note as the failed attempt before it count as a retry and keep
        // its reference; any difference starts a new attempt with an empty one. After 5000 fails,
        // entering 5000 again with the same mode and note reuses the reference, while 6000 gets
        // another.
        if (!m_tentativeAcompte || m_tentativeAcompte->montant != saisie.montant ||
            m_tentativeAcompte->mode != saisie.mode || m_tentativeAcompte->note != saisie.note)
            m_tentativeAcompte =
                TentativeAcompte{saisie.montant, saisie.mode, saisie.note, std::make_shared<QString>()};
        // Whether the answer is a deposit an earlier attempt had stored.
        executer<bool>(
            [&service, id, saisie, reference = m_tentativeAcompte->reference] {
                // Read on the worker, kept for the next attempt (the page reads it only once
                // this one has answered).
                if (reference->isEmpty())
                    *reference = service.nouvelleReferenceAcompte();
                // When an earlier attempt was stored although its answer was an error, the retry
                // with the same reference ends in this exception. It is reported as a success, so
                // the deposit is not entered twice.
                try {
                    service.enregistrerAcompte(id, saisie.montant, saisie.mode, saisie.note, *reference);
                    return false;
                } catch (const PaiementDejaEnregistreException<PaiementDocumentClient>&) {
                    return true;
                }
            },
            [this](const bool& deja) {
                // Once an attempt has succeeded its reference is spent. Without the reset, a
                // second deposit with the same values would be taken for a retry of the first.
                m_tentativeAcompte.reset();
                if (deja)
                    MessageBar::show(
                        this,
                        selon(PaiementDejaEnregistreException<PaiementDocumentClient>::message(),
                              PaiementDejaEnregistreException<PaiementDocumentClient>::messageAnglais()),
                        MessageBar::Kind::Success);
                // Reads the document again so that the paid and due amounts and the payment list
                // include the deposit. The old content stays until the answer.
                charger();
            });
    });
    m_dialogueAcompte->open();
}

void DetailDocumentClientPage::dupliquer() {
    DocumentClientService& service = m_documents;
    const qint64 id = m_id;
    // The page ends with the id of the copy as its result, or 0 when the copy carries none.
    executer<DocumentClient>([&service, id] { return service.dupliquer(id); },
                             [this](const DocumentClient& copie) {
                                 // The opener shows the new draft in this page's place.
                                 terminer(QVariant::fromValue<qlonglong>(copie.id.value_or(0)));
                             });
}

void DetailDocumentClientPage::supprimerBrouillon() {
    // A confirmation still on screen blocks a second one; m_confirmation is kept for this test.
    if (m_occupe || (m_confirmation && m_confirmation->isVisible()))
        return;
    m_confirmation = ConfirmationDialog::demander(
        this, selon("Supprimer ce brouillon ?", "Delete this draft?"),
        selon("Le brouillon et ses lignes seront supprimés. Son numéro ne sera pas réattribué.",
              "The draft and its lines will be deleted. Its number will not be given again."),
        selon("Supprimer", "Delete"), selon("Annuler", "Cancel"), [this](bool oui) {
            // Refusing leaves the page as it was: it becomes busy only after a yes.
            if (!oui)
                return;
            DocumentClientService& service = m_documents;
            const qint64 id = m_id;
            // The deletion gives no value, but executer() hands one to succes, so the worker
            // returns true as a filler. The page then ends with true, and a failure leaves it open
            // with a message.
            executer<bool>(
                [&service, id] {
                    service.supprimerBrouillon(id);
                    return true;
                },
                [this](const bool&) { terminer(true); });
        });
}

// Looks up the displayed text of an information row by its French label, whatever the current
// language: "Reste dû" also works when the page shows "Amount due". An unknown label gives an
// empty string.
QString DetailDocumentClientPage::valeur(const QString& libelleFrancais) const {
    for (const auto& [libelle, texte] : m_infos)
        if (libelle == libelleFrancais)
            return texte;
    return {};
}

void DetailDocumentClientPage::viderLayout(QVBoxLayout* layout) {
    // Deletes each item and the widget it holds. That is enough for the two lists, which contain
    // cards added directly; widgets inside a nested layout would not be deleted by it.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// Brings the whole page in line with its state. It also rebuilds the rows and cards, so a pointer
// to one of them must not be kept across a call, and executer() and liberer() both make one.
void DetailDocumentClientPage::afficher() {
    m_cadre->setTitle(m_document ? m_document->document.reference
                                 : selon("Document client", "Customer document"));
    m_menu->setEnabled(!m_occupe);
    m_apercu->setEnabled(!m_occupe);
    m_progression->setVisible(m_chargement);
    // Loading hides the error and the content, and an error hides the content even when an earlier
    // document is still held.
    m_texteErreur->setVisible(!m_chargement && m_erreur.has_value());
    m_texteErreur->setText(m_erreur.value_or(QString()));
    m_contenu->setVisible(!m_chargement && !m_erreur && m_document.has_value());
    remplir();
}

void DetailDocumentClientPage::remplir() {
    // The rows are removed before the test for a document, so that without one nothing of an
    // earlier display remains.
    while (QLayoutItem* item = m_grille->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    viderLayout(m_lignes);
    viderLayout(m_paiements);
    // Filled again below together with the rows, so valeur() matches what is on screen.
    m_infos.clear();
    if (!m_document)
        return;
    const DocumentClient& d = m_document->document;
    m_titreType->setText(AffichageDocumentsClients::libelleType(d.type));
    const QString nonRenseigne = selon("Non renseigné", "Not provided");
    // Each entry holds the French label, the English label and the value. Both labels are kept
    // because the French one is also the key used by valeur().
    const QList<std::tuple<QString, QString, QString>> infos{
        {QStringLiteral("Référence"), QStringLiteral("Reference"), d.reference},
        {QStringLiteral("Statut"), QStringLiteral("Status"),
         AffichageDocumentsClients::libelleStatut(d.statut)},
        {QStringLiteral("Client"), QStringLiteral("Customer"), d.clientNomHistorique},
        {QStringLiteral("Créé par"), QStringLiteral("Created by"), d.utilisateurNom},
        {QStringLiteral("Total"), QStringLiteral("Total"),
         AffichageDocumentsClients::montant(d.total, d.devise)},
        {QStringLiteral("Montant payé"), QStringLiteral("Amount paid"),
         AffichageDocumentsClients::montant(d.montantPaye, d.devise)},
        {QStringLiteral("Reste dû"), QStringLiteral("Amount due"),
         AffichageDocumentsClients::montant(d.resteDu, d.devise)},
    };
    int rang = 0;
    for (const auto& [francais, anglais, texte] : infos) {
        auto* libelle = new StyledLabel(selon(francais, anglais) + QStringLiteral(" :"));
        libelle->setTaille(10.5, QFont::Bold);
        // A blank value, including one made of spaces, shows the replacement text, and valeur()
        // returns that same text.
        const QString montre = texte.trimmed().isEmpty() ? nonRenseigne : texte;
        auto* valeur = new StyledLabel(montre);
        // The names follow the order of the list above: "document-info-0" is the reference and
        // "document-info-6" the amount due. Inserting an entry shifts the names after it.
        valeur->setObjectName(QStringLiteral("document-info-%1").arg(rang));
        valeur->setTextFormat(Qt::PlainText);
        valeur->setWordWrap(true);
        // Lets the user select a value with the mouse, for instance to copy the reference.
        valeur->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_grille->addWidget(libelle, rang, 0, Qt::AlignTop);
        m_grille->addWidget(valeur, rang, 1);
        m_infos << qMakePair(francais, montre);
        ++rang;
    }
    m_titreArticles->setText(selon("Articles", "Items"));
    for (int i = 0; i < m_document->lignes.size(); ++i) {
        const DocumentClientLigne& l = m_document->lignes.at(i);
        // Builds quantity, unit and unit price. A quantity shown as 3 with the unit "kg" gives "3
        // kg × " and the price; without a unit it gives "3 × " and the price.
        QString detail = DisplayFormats::decimal(l.quantite);
        if (!l.uniteHistorique.isEmpty())
            detail += QStringLiteral(" ") + l.uniteHistorique;
        detail += QStringLiteral(" × ") + AffichageDocumentsClients::montant(l.prixUnitaire, d.devise);
        m_lignes->addWidget(rangee(QStringLiteral("document-line-%1").arg(i), l.produitNomHistorique, detail,
                                   AffichageDocumentsClients::montant(l.totalLigne, d.devise)));
    }
    // A document without payments shows no heading, rather than a heading over an empty list.
    m_titrePaiements->setVisible(!m_document->paiements.isEmpty());
    m_titrePaiements->setText(selon("Paiements", "Payments"));
    // The index goes into the object name, so each payment card can be found on its own, and its
    // amount under the same name with "-amount" added.
    for (int i = 0; i < m_document->paiements.size(); ++i) {
        const PaiementDocumentClient& p = m_document->paiements.at(i);
        m_paiements->addWidget(rangee(QStringLiteral("document-payment-%1").arg(i),
                                      p.type + QStringLiteral(" · ") + p.reference, p.modePaiement,
                                      AffichageDocumentsClients::montant(p.montant, d.devise)));
    }
}

} // namespace zelvan
