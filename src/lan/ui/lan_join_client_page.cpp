/*
 * Leads this device through joining a principal device: search the network, send a pasted code,
 * wait for approval, read the offered establishments, adopt one and start the first
 * synchronisation. The service calls run on the setup's thread, mostly through onThread, and their
 * results come back to the window's thread, where the page's fields change. An action started by
 * runAction keeps the page busy until its Fin is called; chained steps pass the same Fin along, so
 * a claim remains one action up to the adoption. The controls are drawn from the fields by
 * refreshView.
 */
#include "lan/ui/lan_join_client_page.h"

#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/lan_join_client_service.h"
#include "lan/lan_join_exception.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "sync/sync_failure.h"
#include "sync_engine/synchronisation_echecs.h"
#include "sync_engine/synchronisation_mode.h"
#include "sync_engine/synchronisation_statut.h"
#include "ui/forms/champ_multiligne.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/card.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <typeinfo>

namespace zelvan {

// The right the guard asks for before it shows the page; showEvent starts no search until that
// guard has granted access.
const QString LanJoinClientPage::permission = QStringLiteral("parametres.modifier");

namespace {

// Counted in QString units, the ellipsis included.
constexpr int establishmentNameLimit = 48;

// Rethrows the pointer, the only way to look at the exception it holds. For a class with virtual
// functions typeid gives the thrown type, not the caught one; its spelling depends on the
// compiler, so it suits the log and not the screen.
QString typeName(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromLatin1(typeid(e).name());
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

// ZelvanException is tried first because it carries its text as a QString, which spares the
// conversion from the local 8-bit encoding. Something thrown that is neither kind gives an empty
// text.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ZelvanException& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return {};
    }
}

// Splits a six-character code for reading aloud or comparing: "123456" becomes "123 456". A code
// of another length is returned as it is.
QString groupedCode(const QString& code) {
    return code.size() == 6 ? code.left(3) + QLatin1Char(' ') + code.mid(3) : code;
}

// A name of 60 characters keeps its first 47 and gains the ellipsis, 48 in all; a name of exactly
// 48 is left whole.
QString elided(const QString& nom) {
    return nom.size() > establishmentNameLimit ? nom.left(establishmentNameLimit - 1) + QChar(0x2026) : nom;
}

} // namespace

// What a step on the sync thread holds on to: the approval waiter (cancelled when the page
// closes) and the services' owner, released once the last step that uses them ended.
struct LanJoinClientPage::Steps {
    explicit Steps(LanJoinApprovalWaiter::Delay delay, std::shared_ptr<void> owner)
        : waiter(std::move(delay)), owner(std::move(owner)) {}
    LanJoinApprovalWaiter waiter;
    // Held without its type because the page only has to prolong its life; the shared pointer
    // still remembers how to delete the real object.
    std::shared_ptr<void> owner;
};

LanJoinClientPage::LanJoinClientPage(LanJoinClientPageSetup setup, SecurityContextService& securityContext,
                                     QWidget* parent)
    : Page(parent), m_setup(std::move(setup)),
      m_steps(std::make_shared<Steps>(m_setup.approvalDelay, m_setup.owner)) {
    // The clock, the settings and onContextAdopted are left out because they may be absent: each
    // is tested where it is used.
    Q_ASSERT(m_setup.join && m_setup.discovery && m_setup.adoption && m_setup.pairings && m_setup.thread);
    setObjectName(QStringLiteral("lan-join-page"));
    // Receives the queued calls that must run on the setup's thread, since Qt runs a queued call
    // on the thread of its target. It has no parent, because an object with a parent cannot be
    // moved to another thread; the destructor disposes of it instead.
    m_worker = new QObject;
    m_worker->moveToThread(m_setup.thread);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new ZelvanModuleScaffold;
    auto* defilement = new CenteredScrollColumn(760);
    defilement->setCentrageVertical(false);
    QVBoxLayout* colonne = defilement->colonne();
    colonne->setSpacing(12);

    m_search = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_search->setObjectName(QStringLiteral("lan-join-search"));
    m_search->setIcone(Glyphes::Glyphe::Recherche);
    connect(m_search, &QAbstractButton::clicked, this, &LanJoinClientPage::discover);
    colonne->addWidget(m_search, 0, Qt::AlignLeft);

    m_serversLayout = new QVBoxLayout;
    m_serversLayout->setSpacing(8);
    colonne->addLayout(m_serversLayout);

    m_code = new ChampMultiligne(5);
    m_code->setObjectName(QStringLiteral("lan-join-code"));
    // Breaks between any two characters, so that a long code without spaces stays visible in the
    // field.
    m_code->editeur()->setWordWrapMode(QTextOption::WrapAnywhere);
    colonne->addWidget(m_code);
    m_codeHelp = new StyledLabel({}, StyledLabel::Role::Secondaire);
    m_codeHelp->setObjectName(QStringLiteral("lan-join-code-help"));
    m_codeHelp->setWordWrap(true);
    colonne->addWidget(m_codeHelp);

    m_claim = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_claim->setObjectName(QStringLiteral("lan-join-claim"));
    m_claim->setIcone(Glyphes::Glyphe::Connexion);
    connect(m_claim, &QAbstractButton::clicked, this, &LanJoinClientPage::claim);
    colonne->addWidget(m_claim, 0, Qt::AlignLeft);

    m_retry = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_retry->setObjectName(QStringLiteral("lan-join-retry"));
    m_retry->setIcone(Glyphes::Glyphe::Actualiser);
    connect(m_retry, &QAbstractButton::clicked, this, &LanJoinClientPage::retryApproval);
    colonne->addWidget(m_retry, 0, Qt::AlignLeft);

    m_proposalBox = new QWidget;
    m_proposalBox->setObjectName(QStringLiteral("lan-join-proposal"));
    auto* proposition = new QVBoxLayout(m_proposalBox);
    proposition->setContentsMargins(0, 0, 0, 0);
    proposition->setSpacing(8);
    m_establishment = new SelectField;
    m_establishment->setObjectName(QStringLiteral("lan-join-establishment"));
    // The choice comes back through the public setter, so a user's click and a call from code
    // follow the same path. The same holds for the check box below.
    connect(m_establishment, &SelectField::valeurChoisie, this,
            [this](const QVariant& valeur) { selectEstablishment(valeur.toString()); });
    proposition->addWidget(m_establishment);
    m_distinct = new QCheckBox;
    m_distinct->setObjectName(QStringLiteral("lan-join-distinct"));
    connect(m_distinct, &QCheckBox::toggled, this, &LanJoinClientPage::setConfirmDistinctEnterprise);
    proposition->addWidget(m_distinct);
    m_adopt = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_adopt->setObjectName(QStringLiteral("lan-join-adopt"));
    m_adopt->setIcone(Glyphes::Glyphe::ValiderCercle);
    connect(m_adopt, &QAbstractButton::clicked, this, &LanJoinClientPage::adopt);
    proposition->addWidget(m_adopt, 0, Qt::AlignLeft);
    colonne->addWidget(m_proposalBox);

    m_card = new Card;
    m_card->setObjectName(QStringLiteral("lan-join-status"));
    m_cardText = new StyledLabel;
    m_cardText->setObjectName(QStringLiteral("lan-join-message"));
    m_cardText->setWordWrap(true);
    m_cardText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_card->contenu()->addWidget(m_cardText);
    m_confirmationLabel = new StyledLabel({}, StyledLabel::Role::Primaire);
    m_confirmationLabel->setObjectName(QStringLiteral("lan-join-confirmation"));
    m_confirmationLabel->setWordWrap(true);
    QFont gras = m_confirmationLabel->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.2);
    m_confirmationLabel->setFont(gras);
    m_card->contenu()->addWidget(m_confirmationLabel);
    colonne->addWidget(m_card);

    m_readyLine = new StyledLabel({}, StyledLabel::Role::Primaire);
    m_readyLine->setObjectName(QStringLiteral("lan-join-ready"));
    m_readyLine->setWordWrap(true);
    colonne->addWidget(m_readyLine);
    colonne->addStretch(1);

    m_frame->setBody(defilement);
    // The guard encloses the whole frame, title and controls included, so nothing of the page is
    // outside the permission.
    m_garde = new PermissionGuard(permission, m_frame, securityContext);
    layout->addWidget(m_garde);

    // Stored before retranslation is connected: retranslate shows the stored pair again, and
    // without one it would empty the card.
    setMessage("Aucune demande en cours.", "No request in progress.");
    connectRetranslation();
}

LanJoinClientPage::~LanJoinClientPage() {
    // A wait in progress stops at its next check, and a browse at once; their results come
    // back to nobody.
    m_steps->waiter.cancel();
    m_setup.discovery->stop();
    // The worker lives on another thread, so its deletion is posted there rather than done here.
    // Steps already running keep their services through the shared Steps, not through this page.
    m_worker->deleteLater();
}

void LanJoinClientPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // The start is marked only when access is granted: a page first shown to a user without the
    // right begins its search at a later showing, once the right is there. After that, showing it
    // again starts nothing.
    if (m_started || !m_garde->accesAccorde())
        return;
    m_started = true;
    // After the first frame: the search, then the proposal of a pairing this device holds.
    QTimer::singleShot(0, this,
                       [this] { runAction("initialiser", [this](Fin fin) { initialise(std::move(fin)); }); });
}

// ---- running -------------------------------------------------------------------------------

template <typename T>
void LanJoinClientPage::onThread(std::function<T()> work, std::function<void(const T&)> done,
                                 std::function<void(std::exception_ptr)> failed) {
    // Runs work on the setup's thread, then calls done with its result or failed with its
    // exception on the window's thread. The guarded page pointer crosses both hops but is tested
    // only on the window's thread, where the page is destroyed. The shared steps cross with it, so
    // the services outlive a page closed while work is running.
    QPointer<LanJoinClientPage> page(this);
    std::shared_ptr<Steps> steps = m_steps;
    QMetaObject::invokeMethod(
        m_worker,
        [page, steps, work = std::move(work), done = std::move(done), failed = std::move(failed)]() mutable {
            // Starts empty, so T needs no default constructor; it is filled only when work returns
            // without throwing.
            std::optional<T> resultat;
            std::exception_ptr erreur;
            try {
                resultat = work();
            } catch (...) {
                erreur = std::current_exception();
            }
            // The result is posted to the application and not to the page, which may be destroyed
            // at this very moment on the other thread. Without an application no event would be
            // delivered, so the result is dropped and neither callback is called.
            QCoreApplication* application = QCoreApplication::instance();
            if (!application)
                return;
            QMetaObject::invokeMethod(
                application,
                [page, steps, resultat = std::move(resultat), erreur, done = std::move(done),
                 failed = std::move(failed)] {
                    // The callbacks capture the page as a bare pointer, so this test is what
                    // allows them to be called.
                    if (!page)
                        return;
                    if (erreur)
                        failed(erreur);
                    else
                        done(*resultat);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void LanJoinClientPage::runAction(const char* name, std::function<void(Fin)> action) {
    // An action asked for while another runs is dropped, not queued. The action must call its Fin
    // on every path: a path that forgets it leaves the page busy and its buttons disabled.
    if (m_busy)
        return;
    m_busy = true;
    refreshView();
    Q_UNUSED(name);
    action([this](std::exception_ptr erreur) {
        if (erreur) {
            qWarning().noquote() << "[ZELVAN_LAN_ADOPTION_ERROR] stage=ui_run type=" + typeName(erreur) +
                                        " error=" + errorText(erreur);
            // The message is set before the controls are freed, so the page shows the reason when
            // it becomes usable again.
            failWith(erreur);
        }
        m_busy = false;
        refreshView();
    });
}

// Turns a failure into the card's sentence. The kinds are tried in order and the last handler
// takes whatever remains, so nothing escapes to the event loop.
void LanJoinClientPage::failWith(std::exception_ptr erreur) {
    try {
        std::rethrow_exception(erreur);
    } catch (const LanJoinException& e) {
        // The refusal's own sentence: an expired code, a code of another device, a claim
        // already made, a distinct enterprise to confirm each say what to do next.
        setMessage(e.message(), e.message());
    } catch (const SyncRunCancelled&) {
        setMessage("La configuration LAN a changé pendant le bootstrap. ZelVan reprend automatiquement sur "
                   "le contexte actif.",
                   "The LAN configuration changed during bootstrap. ZelVan will automatically resume using "
                   "the active context.");
    } catch (const SyncFailure&) {
        // The presenter gives a single text, so it stands for both languages and does not change
        // when the language does.
        const QString texte = SynchronisationMessagePresenter::presenterErreur(erreur).texte;
        setMessage(texte, texte);
    } catch (const StateError&) {
        setMessage("Contexte indisponible : vérifiez les droits de votre utilisateur local.",
                   "Context unavailable: check your local user permissions.");
    } catch (...) {
        setMessage("Le rattachement n’a pas pu être terminé. Actualisez les contextes et réessayez.",
                   "Joining could not be completed. Refresh the contexts and try again.");
    }
}

void LanJoinClientPage::setMessage(const QString& fr, const QString& en) {
    // Both languages are kept, not only the one shown, so that retranslate can choose again
    // without knowing which step wrote the message.
    m_messageFr = fr;
    m_messageEn = en;
    m_message = selon(fr, en);
    m_cardText->setText(m_message);
    m_cardText->setAccessibleName(m_message);
}

// ---- actions -------------------------------------------------------------------------------

void LanJoinClientPage::discover() {
    runAction("discover", [this](Fin fin) { discoverCore(std::move(fin)); });
}

void LanJoinClientPage::claim() {
    runAction("claim", [this](Fin fin) { claimCore(std::move(fin)); });
}

void LanJoinClientPage::retryApproval() {
    // A contract is held only after its request was sent successfully. The retry waits again on
    // that same request and sends no new one; setting m_waiting hides the retry button meanwhile.
    if (!m_contract)
        return;
    runAction("retryApproval", [this](Fin fin) {
        m_waiting = true;
        setMessage("En attente de l’approbation du responsable…", "Waiting for administrator approval…");
        refreshView();
        waitForApproval(*m_contract, std::move(fin));
    });
}

void LanJoinClientPage::adopt() {
    runAction("adopt", [this](Fin fin) { adoptCore(std::move(fin)); });
}

void LanJoinClientPage::selectServer(const QString& serverId) {
    if (m_busy)
        return;
    // The choice limits what claimCore accepts: a code of another server is then refused. The
    // tiles are rebuilt because the selected one has its own glyph and colour.
    m_selectedServer = serverId;
    showServers();
}

void LanJoinClientPage::setCode(const QString& text) {
    m_code->setText(text);
}

void LanJoinClientPage::selectEstablishment(const QString& uuid) {
    // The field's signal leads here and this method writes to the field, so the test keeps an
    // unchanged value from going round again.
    if (m_selectedEtablissementUuid == uuid)
        return;
    m_selectedEtablissementUuid = uuid;
    m_establishment->setValeur(uuid);
}

void LanJoinClientPage::setConfirmDistinctEnterprise(bool confirm) {
    m_confirmDistinctEnterprise = confirm;
    // Setting the box emits toggled, which calls this method again; the test ends that second call
    // without touching the box.
    if (m_distinct->isChecked() != confirm)
        m_distinct->setChecked(confirm);
}

// The search comes first, then a pairing this device already holds is proposed. A search that
// throws ends the chain with its error and the pairing is not read; a search that finds nothing
// does not stop it.
void LanJoinClientPage::initialise(Fin fin) {
    discoverCore([this, fin](std::exception_ptr erreur) {
        if (erreur) {
            fin(erreur);
            return;
        }
        LanClientPairingStore* store = m_setup.pairings;
        onThread<std::optional<LanClientPairing>>([store] { return store->loadActive(); },
                                                  [this, fin](const std::optional<LanClientPairing>& actif) {
                                                      if (actif)
                                                          propose(*actif, fin);
                                                      else
                                                          fin(nullptr);
                                                  },
                                                  fin);
    });
}

void LanJoinClientPage::discoverCore(Fin fin) {
    setMessage("Recherche du poste principal…", "Searching for the main device…");
    NsdLanDiscoveryService* decouverte = m_setup.discovery;
    onThread<QList<DiscoveredLanServer>>(
        [decouverte] { return decouverte->discover(); },
        [this, fin](const QList<DiscoveredLanServer>& trouves) {
            m_servers = trouves;
            // One server found is selected at once. With none or several the selection is emptied,
            // even if an earlier choice is still in the list, and claimCore then compares the code
            // with no server.
            m_selectedServer =
                trouves.size() == 1 ? std::optional<QString>(trouves.first().serverId) : std::nullopt;
            if (trouves.isEmpty())
                setMessage(
                    "Aucun poste principal trouvé. Vérifiez que les appareils utilisent le même réseau.",
                    "No main device found. Check that the devices use the same network.");
            else if (trouves.size() == 1)
                setMessage("Poste principal trouvé. Scannez ou collez son code d’association sécurisé.",
                           "Main device found. Scan or paste its secure pairing code.");
            else
                setMessage("Plusieurs postes principaux trouvés. Sélectionnez le commerce concerné puis "
                           "utilisez son code sécurisé.",
                           "Several main devices found. Select the relevant business, then use its secure "
                           "code.");
            showServers();
            fin(nullptr);
        },
        fin);
}

void LanJoinClientPage::claimCore(Fin fin) {
    LanJoinContract code;
    try {
        // The system clock is used when the setup gives none. The time is passed to the decoding
        // in UTC, so the device's time zone has no part in it.
        const QDateTime maintenant =
            m_setup.clock ? m_setup.clock->maintenant() : HorlogeSysteme().maintenant();
        code = LanJoinContract::decode(m_code->text().trimmed(), maintenant.toUTC());
        // The comparison is made before anything is sent, and before the fields below are cleared:
        // a refused code leaves the previous request and its confirmation in place.
        if (m_selectedServer && *m_selectedServer != code.serverId)
            throw LanJoinException(
                QStringLiteral("Le code ne correspond pas au poste principal sélectionné."));
    } catch (...) {
        fin(std::current_exception());
        return;
    }
    // The earlier request is forgotten before the new one leaves, so that refreshView cannot show
    // the old confirmation code while the new one is awaited. If the sending fails the contract
    // stays empty and no retry is offered.
    m_contract.reset();
    m_confirmation.clear();
    m_waiting = false;
    setMessage("Envoi de la nouvelle demande…", "Sending the new request…");
    refreshView();
    LanJoinClientService* join = m_setup.join;
    auto identite = m_setup.deviceId;
    const QString nom = m_setup.deviceName;
    // The device's identity is asked for inside the step, on the setup's thread, so obtaining it
    // does not block the window. The confirmation that comes back is shown for comparison with the
    // principal device.
    onThread<QString>([join, identite, nom, code] { return join->requestAssociation(code, identite(), nom); },
                      [this, code, fin](const QString& confirmation) {
                          m_contract = code;
                          m_confirmation = confirmation;
                          m_waiting = true;
                          setMessage(
                              QStringLiteral("Demande envoyée\nEn attente de l’approbation du responsable…"),
                              QStringLiteral("Request sent\nWaiting for administrator approval…"));
                          refreshView();
                          // The same Fin goes on to the wait, so the page stays busy from the
                          // request until the approval is settled.
                          waitForApproval(code, fin);
                      },
                      fin);
}

void LanJoinClientPage::waitForApproval(const LanJoinContract& code, Fin fin) {
    // The whole wait is one step on the setup's thread, and the waiter calls completeWhenApproved
    // within it. The waiter belongs to the shared steps, not to the page, so the destructor can
    // cancel it and it still exists when the wait ends.
    LanJoinClientService* join = m_setup.join;
    std::shared_ptr<Steps> steps = m_steps;
    onThread<LanClientPairing>(
        [join, steps, code] {
            return steps->waiter.wait<LanClientPairing>(
                [join, code] { return join->completeWhenApproved(code); });
        },
        [this, code, fin](const LanClientPairing& pairing) {
            m_waiting = false;
            // A newer code was sent meanwhile: this approval is not the one awaited.
            if (!m_contract || m_contract->pairingId != code.pairingId) {
                fin(nullptr);
                return;
            }
            propose(pairing, fin);
        },
        [this, fin](std::exception_ptr erreur) {
            m_waiting = false;
            // Rethrown to sort the outcomes. A timeout is not treated as a failure: the contract
            // is kept, and with m_waiting false and m_contract set, refreshView offers the retry.
            // A cancelled wait ends without a message.
            try {
                std::rethrow_exception(erreur);
            } catch (const LanJoinApprovalTimeout&) {
                setMessage("L’approbation prend plus de temps que prévu. Vous pouvez relancer l’attente.",
                           "Approval is taking longer than expected. You can restart the wait.");
                fin(nullptr);
                return;
            } catch (const LanJoinApprovalCancelled&) {
                fin(nullptr);
                return;
            } catch (...) {
            }
            // Reached by the other failures, which the empty handler above lets through to the
            // action's common error path.
            fin(erreur);
        });
}

void LanJoinClientPage::propose(const LanClientPairing& pairing, Fin fin) {
    // Kept for adoptCore, which needs both this pairing and the catalogue read below. The previous
    // proposal stays until the new catalogue has arrived.
    m_pairing = pairing;
    LanContextAdoptionService* adoption = m_setup.adoption;
    onThread<LanContextCatalog>(
        [adoption, pairing] { return adoption->discover(pairing); },
        [this, fin](const LanContextCatalog& catalogue) {
            m_proposal = catalogue;
            const auto etablissements = catalogue.establishments();
            // The first establishment is chosen in advance, so the field has a value before the
            // user touches it. An empty catalogue leaves an empty choice.
            m_selectedEtablissementUuid = etablissements.isEmpty() ? QString() : etablissements.first().uuid;
            const qsizetype n = etablissements.size();
            const QString nombre = QString::number(n);
            // The three values go into one call of arg, which replaces the markers together: a
            // company name that itself contains "%2" is shown as it is. One establishment gives "1
            // établissement proposé", and 0 or 3 give the plural.
            setMessage(QStringLiteral("Entreprise trouvée : %1. %2%3. Confirmez le contexte à adopter.")
                           .arg(catalogue.nomEntreprise(), nombre,
                                n == 1 ? QStringLiteral(" établissement proposé")
                                       : QStringLiteral(" établissements proposés")),
                       QStringLiteral("Company found: %1. %2%3. Confirm the context to adopt.")
                           .arg(catalogue.nomEntreprise(), nombre,
                                n == 1 ? QStringLiteral(" establishment offered")
                                       : QStringLiteral(" establishments offered")));
            // The options are filled before refreshView makes the box visible.
            showProposal();
            refreshView();
            // With a single establishment there is nothing to choose, so the adoption follows
            // without a click. It calls adoptCore directly because the page is already busy and
            // runAction would drop the request. Otherwise the action ends here and the user starts
            // the adoption with the button.
            if (n == 1)
                adoptCore(fin);
            else
                fin(nullptr);
        },
        fin);
}

void LanJoinClientPage::adoptCore(Fin fin) {
    if (!m_pairing || !m_proposal) {
        fin(std::make_exception_ptr(StateError(QStringLiteral("Aucune association à adopter."))));
        return;
    }
    qInfo().noquote() << "[ZELVAN_LAN_ADOPTION] adoption_start";
    setMessage("Adoption du contexte en cours…", "Adopting context…");
    LanContextAdoptionService* adoption = m_setup.adoption;
    SynchronisationSettingsService* reglages = m_setup.settings;
    // Copied on the window's thread: the step reads these values on another one, and must not
    // depend on the page or on fields that change later.
    const QString uuid = m_selectedEtablissementUuid;
    const LanClientPairing pairing = *m_pairing;
    const LanContextCatalog proposition = *m_proposal;
    const bool distincte = m_confirmDistinctEnterprise;
    onThread<bool>(
        [adoption, reglages, uuid, pairing, proposition, distincte] {
            // The adoption comes first, so a refusal throws before any context is enabled. The
            // value returned at the end carries nothing; onThread needs a type it can store.
            adoption->adopt(uuid, pairing, proposition, distincte);
            qInfo().noquote() << "[ZELVAN_LAN_ADOPTION] adoption_success";
            if (reglages)
                adoption->enableAuthorizedContexts(*reglages);
            qInfo().noquote() << "[ZELVAN_LAN_ADOPTION] authorized_contexts_enabled";
            return true;
        },
        [this, fin](const bool&) {
            setMessage("Bootstrap en cours…", "Bootstrap in progress…");
            // The common ending, shared by the case without a first run and the case where that
            // run has succeeded.
            auto termine = [this, fin] {
                if (m_pairing)
                    m_pairing->contextCatalog = m_proposal;
                // Ready means that a first run was provided and has ended without error. Without
                // one, the message asks the user to launch the synchronisation.
                m_ready = static_cast<bool>(m_setup.onContextAdopted);
                if (m_ready)
                    setMessage("Ce poste est prêt", "This device is ready");
                else
                    setMessage("Contexte adopté. Lancez la synchronisation pour terminer le bootstrap.",
                               "Context adopted. Run synchronization to finish the bootstrap.");
                fin(nullptr);
            };
            if (!m_setup.onContextAdopted) {
                termine();
                return;
            }
            auto premier = m_setup.onContextAdopted;
            QPointer<LanJoinClientPage> page(this);
            std::shared_ptr<Steps> steps = m_steps;
            // The first run may answer later and from another thread, so the answer is posted to
            // the application and the page is tested there, as in onThread. The run must give this
            // answer, or the action never ends.
            auto rendu = [page, steps, termine, fin](std::exception_ptr erreur) {
                if (erreur)
                    qWarning().noquote()
                        << "[ZELVAN_LAN_ADOPTION_ERROR] stage=run_now type=" + typeName(erreur) +
                               " error=" + errorText(erreur);
                else
                    qInfo().noquote() << "[ZELVAN_LAN_ADOPTION] run_now_success";
                QCoreApplication* application = QCoreApplication::instance();
                if (!application)
                    return;
                QMetaObject::invokeMethod(
                    application,
                    [page, steps, termine, fin, erreur] {
                        if (!page)
                            return;
                        if (erreur)
                            fin(erreur);
                        else
                            termine();
                    },
                    Qt::QueuedConnection);
            };
            // onThread does not fit here: it takes the return of work as the end, whereas this
            // function returns once the run is started and reports the end through its callback.
            QMetaObject::invokeMethod(
                m_worker,
                [premier, rendu, steps] {
                    qInfo().noquote() << "[ZELVAN_LAN_ADOPTION] run_now_start";
                    try {
                        premier(rendu);
                    } catch (...) {
                        // A throw while starting is turned into the same answer as a failed run,
                        // so the action still ends.
                        rendu(std::current_exception());
                    }
                },
                Qt::QueuedConnection);
        },
        fin);
}

// ---- view ----------------------------------------------------------------------------------

void LanJoinClientPage::refreshView() {
    // Every state below is derived from the fields and none is kept in the controls, so a step
    // changes its fields first and calls this afterwards.
    m_search->setEnabled(!m_busy);
    // A repeated search does not show the sign when servers are listed, because the old list stays
    // until the new one arrives.
    m_search->setOccupe(m_busy && m_servers.isEmpty() && !m_contract);
    m_claim->setEnabled(!m_busy);
    m_code->editeur()->setReadOnly(m_busy);
    // Offered after a wait that ended without a pairing: the request exists, nobody is waiting on
    // it, and the device is not ready yet.
    m_retry->setVisible(m_contract.has_value() && !m_waiting && !m_ready);
    m_retry->setEnabled(!m_busy);
    for (ListTileCard* tuile : m_serverTiles)
        tuile->setActivable(!m_busy);
    m_proposalBox->setVisible(m_proposal.has_value());
    m_establishment->setEnabled(!m_busy);
    m_distinct->setEnabled(!m_busy);
    m_adopt->setEnabled(!m_busy);
    // The confirmation code is shown from the successful request until a proposal arrives, the
    // time during which the administrator has to compare it.
    const bool confirmation = m_contract.has_value() && !m_confirmation.isEmpty() && !m_proposal;
    m_confirmationLabel->setVisible(confirmation);
    if (confirmation) {
        // Built here and not in retranslate because it contains the code; retranslate ends with a
        // call to this method, which renews the sentence in the new language.
        const QString texte =
            selon(QStringLiteral("Code de confirmation : %1 — vérifiez qu’il est identique sur l’appareil "
                                 "principal.")
                      .arg(groupedCode(m_confirmation)),
                  QStringLiteral("Confirmation code: %1 — check that it is the same on the main device.")
                      .arg(groupedCode(m_confirmation)));
        m_confirmationLabel->setText(texte);
        m_confirmationLabel->setAccessibleName(texte);
    }
    m_readyLine->setVisible(m_ready);
}

void LanJoinClientPage::showServers() {
    // The boxes of the tiles go with them.
    while (QLayoutItem* element = m_serversLayout->takeAt(0)) {
        if (QWidget* lot = element->widget()) {
            // Hidden at once because the deletion waits for the event loop, and the old tiles
            // would otherwise remain visible beside the new ones. The deletion must wait: this
            // method can be running inside the click signal of one of those very tiles.
            lot->hide();
            lot->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete the widget
        // it held.
        delete element;
    }
    // The list's size also tells addServerTiles which server comes next, so clearing it starts
    // again from the first.
    m_serverTiles.clear();
    // A batch still scheduled for the old list finds a different number when it wakes and does
    // nothing, so two lists cannot mix.
    addServerTiles(++m_serversGeneration);
}

// Builds tiles for about a quarter of a frame, then lets the window paint before the next ones: a
// network with many principal devices must not freeze the page while they are laid out.
void LanJoinClientPage::addServerTiles(quint64 generation) {
    // At least four tiles are built however slow they are, so each batch moves forward; past four,
    // the time decides. With 10 servers at 2 ms a tile, four take 8 ms and end the batch, so the
    // batches hold 4, 4 and 2 tiles.
    constexpr int auMoins = 4;
    constexpr qint64 budgetMs = 4;
    QElapsedTimer chrono;
    chrono.start();
    int construites = 0;
    // A batch's tiles go into a box of their own, shown once: each tile shown in the visible
    // column laid the whole page out again (see the pairing page).
    QWidget* lot = nullptr;
    QVBoxLayout* tuiles = nullptr;
    // Does nothing when no tile was built, which is the case of an empty list.
    const auto montrerLot = [this, &lot] {
        if (!lot)
            return;
        m_serversLayout->addWidget(lot);
        lot->show();
    };
    while (m_serverTiles.size() < m_servers.size()) {
        if (construites >= auMoins && chrono.elapsed() >= budgetMs) {
            montrerLot();
            // A delay of zero goes back to the event loop before continuing. The page is the
            // timer's context, so a page destroyed meanwhile cancels the call.
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == m_serversGeneration)
                    addServerTiles(generation);
            });
            return;
        }
        const DiscoveredLanServer& serveur = m_servers.at(m_serverTiles.size());
        auto* tuile = new ListTileCard;
        tuile->setObjectName(QStringLiteral("lan-join-server"));
        const bool choisi = m_selectedServer && *m_selectedServer == serveur.serverId;
        tuile->setGlyphe(choisi ? Glyphes::Glyphe::ValiderCercle : Glyphes::Glyphe::Magasin);
        tuile->setCouleurAccent(
            QColor::fromRgb(choisi ? ModuleTheme::primary : ModuleTheme::onSurfaceVariant));
        tuile->setTitreUneLigne(true);
        tuile->setLignesMax(1);
        tuile->setTitre(serveur.name);
        tuile->setSousTitre(selon("Poste principal ZelVan", "Main ZelVan device"));
        tuile->setChevron(false);
        // A tile built in a late batch takes the busy state of that moment, because refreshView
        // reaches only the tiles that already exist.
        tuile->setActivable(!m_busy);
        tuile->setProperty("serverId", serveur.serverId);
        tuile->setProperty("selected", choisi);
        // Copied because serveur refers to an entry of m_servers, which a new search replaces
        // while the tile can still be clicked.
        const QString id = serveur.serverId;
        connect(tuile, &ListTileCard::active, this, [this, id] { selectServer(id); });
        // Made with the first tile, so a batch without tiles adds no empty box to the column.
        if (!lot) {
            lot = new QWidget;
            tuiles = new QVBoxLayout(lot);
            tuiles->setContentsMargins(0, 0, 0, 0);
            tuiles->setSpacing(m_serversLayout->spacing());
        }
        tuiles->addWidget(tuile);
        m_serverTiles << tuile;
        ++construites;
    }
    // Shown inside the budget rather than by a queued call of the layout (see the pairing page).
    montrerLot();
}

void LanJoinClientPage::showProposal() {
    if (!m_proposal)
        return;
    // Only the displayed name is shortened. The choice travels as the uuid, so two long names that
    // look alike once cut remain distinct.
    QList<QPair<QString, QVariant>> options;
    for (const LanEstablishmentContext& e : m_proposal->establishments())
        options << qMakePair(elided(e.nom), QVariant(e.uuid));
    m_establishment->setOptions(options);
    // Set after the options, so that the value has an entry to select.
    m_establishment->setValeur(m_selectedEtablissementUuid);
}

void LanJoinClientPage::retranslate() {
    m_frame->setTitle(selon("Rejoindre un serveur ZelVan", "Join a ZelVan server"));
    const QString rechercher = selon("Rechercher sur le réseau", "Search the network");
    m_search->setText(rechercher);
    m_search->setAccessibleName(rechercher);
    m_code->setLibelle(QStringLiteral("Code ZELVAN_LAN_JOIN"));
    m_code->editeur()->setAccessibleName(QStringLiteral("Code ZELVAN_LAN_JOIN"));
    m_codeHelp->setText(selon("Sous Windows, collez ici le code affiché par le serveur.",
                              "On Windows, paste the code displayed by the server here."));
    const QString demander = selon("Demander l’association", "Request pairing");
    m_claim->setText(demander);
    m_claim->setAccessibleName(demander);
    const QString relancer = selon("Relancer l’attente", "Restart waiting");
    m_retry->setText(relancer);
    m_retry->setAccessibleName(relancer);
    const QString etablissement = selon("Établissement autorisé", "Authorized establishment");
    m_establishment->setLibelle(etablissement);
    m_establishment->comboBox()->setAccessibleName(etablissement);
    const QString distincte =
        selon("Si l’entreprise est distincte, la créer séparément en conservant toutes mes données locales.",
              "If the company is different, create it separately while keeping all my local data.");
    m_distinct->setText(distincte);
    m_distinct->setAccessibleName(distincte);
    const QString adopter =
        selon("Adopter ce contexte et synchroniser", "Adopt this context and synchronize");
    m_adopt->setText(adopter);
    m_adopt->setAccessibleName(adopter);
    m_readyLine->setText(
        selon("ZelVan Rozududu est connecté au réseau de votre entreprise. La synchronisation "
              "fonctionnera automatiquement.",
              "ZelVan Rozududu is connected to your company network. Synchronization will "
              "run automatically."));
    // The stored pair is passed through again to pick the text of the new language.
    setMessage(m_messageFr, m_messageEn);
    // A tile's subtitle is written when the tile is built, so a change of language rebuilds them.
    showServers();
    refreshView();
}

} // namespace zelvan
