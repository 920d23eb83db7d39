/*
 * Lets the operator of a local network server pair other devices with it: issue a join code as QR
 * picture and text, approve or reject the requests that come in, and revoke devices already
 * paired. A click starts an operation whose database work goes through run() to the server's
 * worker; its callback stores the result in members, and the show methods redraw the widgets from
 * those members. refresh() is the meeting point: operations, the service's change listener and the
 * one-second timer all lead to it, and it replaces the pending and device lists together. The
 * widgets must exist before the listener is registered and the first load starts, and the
 * destructor takes the listener back before the page goes.
 */
#include "lan/ui/lan_server_pairing_page.h"

#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_join_qr_service.h"
#include "lan/lan_paired_devices.h"
#include "lan/lan_security_exception.h"
#include "lan/lan_security_service.h"
#include "printing/barcode_renderer.h"
#include "security/security_context_service.h"
#include "security/ui/permission_guard.h"
#include "ui/background_task.h"
#include "ui/feedback/confirmation_dialog.h"
#include "ui/forms/select_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/centered_scroll_column.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/list_tile_card.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"
#include "ui/theme/styled_label.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvan {

// Used twice over: the guard around the page tests it for display, and the worker closures that
// act on the security service demand it again just before they touch it, since rights may have
// changed since the page was drawn.
const QString LanServerPairingPage::permission = QStringLiteral("parametres.modifier");

namespace {

constexpr int qrSide = 240;
// Kept white on each of the four sides, so the symbol itself is drawn in a square of 240 - 2 * 12
// = 216 logical pixels.
constexpr int qrQuietZone = 12;

// The six digits in two groups, as the joining device writes them.
QString groupedCode(const QString& code) {
    // "123456" becomes "123 456". A code of another length is returned as it came, because two
    // groups of three would misrepresent it.
    if (code.size() != 6)
        return code;
    return code.left(3) + QLatin1Char(' ') + code.mid(3);
}

QLabel* heading(const QString& objectName) {
    auto* label = new QLabel;
    label->setObjectName(objectName);
    QFont police = label->font();
    police.setBold(true);
    // Relative to the label's own font, so headings follow the application's font size: 10 points
    // gives 11.5.
    police.setPointSizeF(police.pointSizeF() * 1.15);
    label->setFont(police);
    return label;
}

QFrame* divider() {
    auto* ligne = new QFrame;
    ligne->setObjectName(QStringLiteral("lan-pairing-divider"));
    ligne->setFrameShape(QFrame::HLine);
    ligne->setStyleSheet(QStringLiteral("color: %1;").arg(ModuleTheme::css(ModuleTheme::divider)));
    return ligne;
}

// The button carries a picture and no text, so the caller has to set a tooltip and an accessible
// name; they are left to it because they depend on the language.
QToolButton* iconButton(const QString& objectName, Glyphes::Glyphe glyphe, const QColor& couleur) {
    auto* bouton = new QToolButton;
    bouton->setObjectName(objectName);
    bouton->setIcon(Glyphes::icone(glyphe, couleur));
    bouton->setIconSize(QSize(24, 24));
    bouton->setAutoRaise(true);
    bouton->setCursor(Qt::PointingHandCursor);
    return bouton;
}

} // namespace

// The join code as a QR picture of a fixed logical size, white around it so that a camera finds
// its edges on any background.
class QrCodeView : public QWidget {
public:
    QrCodeView() {
        setObjectName(QStringLiteral("lan-pairing-qr"));
        setFixedSize(qrSide, qrSide);
    }
    // An empty text stands for "no code" and gives an empty symbol, without asking the renderer to
    // encode nothing. tick() relies on this to wipe an expired code from the picture.
    void setData(const QString& texte) {
        m_symbole = texte.isEmpty() ? SymboleCodeBarres{}
                                    : BarcodeRenderer::preparer(TypeSymbole::qr, texte.toUtf8());
        update();
    }
    bool hasSymbol() const { return !m_symbole.estVide(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter peintre(this);
        // The white ground is painted before the test, so the widget is a plain white square when
        // there is no symbol, and the quiet zone around a symbol is white whatever the theme.
        peintre.fillRect(rect(), Qt::white);
        if (m_symbole.estVide())
            return;
        m_symbole.dessiner(peintre,
                           QRectF(rect()).adjusted(qrQuietZone, qrQuietZone, -qrQuietZone, -qrQuietZone));
    }

private:
    SymboleCodeBarres m_symbole;
};

// The security service calls its listeners on the thread that wrote the claim: the relay hands
// the reload to the UI thread, where only the page pointer is read, and drops it once the page
// has gone.
struct LanServerPairingPage::Relay {
    // Read and written on the UI thread only. Other threads hold just a weak reference to the
    // relay and ask whether it has expired, because a QPointer to a widget is no protection
    // against deletion on another thread.
    QPointer<LanServerPairingPage> page;
};

LanServerPairingPage::LanServerPairingPage(LanServerPairingPageSetup setup,
                                           SecurityContextService& securityContext, QWidget* parent)
    : Page(parent), m_setup(std::move(setup)), m_authorizer(securityContext),
      m_relay(std::make_shared<Relay>()) {
    // These two are used without a test everywhere below and must outlive the page. The clock, the
    // address lister and the endpoint callback are optional, and each is tested before use.
    Q_ASSERT(m_setup.securityService && m_setup.deviceReader);
    setObjectName(QStringLiteral("lan-server-pairing-page"));
    // The working copy that the address picker changes. The endpoint in m_setup stays as given,
    // and chooseAddress() compares against it.
    m_endpoint = m_setup.serverEndpoint;
    // All establishments start authorized. This must agree with the boxes created checked further
    // down, because afterwards only their toggles keep the set and the boxes in step.
    for (const auto& [id, nom] : m_setup.establishmentNames)
        m_selected.insert(id);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_frame = new ZelvanModuleScaffold;
    auto* defilement = new CenteredScrollColumn(760);
    defilement->setCentrageVertical(false);
    QVBoxLayout* colonne = defilement->colonne();
    colonne->setSpacing(12);

    m_statusTile = new ListTileCard;
    m_statusTile->setObjectName(QStringLiteral("lan-pairing-status"));
    m_statusTile->setGlyphe(Glyphes::Glyphe::Connexion);
    m_statusTile->setCouleurAccent(QColor::fromRgb(ModuleTheme::primary));
    colonne->addWidget(m_statusTile);

    m_addressField = new SelectField;
    m_addressField->setObjectName(QStringLiteral("lan-pairing-address"));
    connect(m_addressField, &SelectField::valeurChoisie, this,
            [this](const QVariant& valeur) { chooseAddress(valeur.toString()); });
    colonne->addWidget(m_addressField);

    m_add = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_add->setObjectName(QStringLiteral("lan-pairing-add"));
    m_add->setIcone(Glyphes::Glyphe::ScannerQr);
    connect(m_add, &QAbstractButton::clicked, this, &LanServerPairingPage::createRequest);
    colonne->addWidget(m_add);

    m_codeBox = new QWidget;
    m_codeBox->setObjectName(QStringLiteral("lan-pairing-code"));
    auto* code = new QVBoxLayout(m_codeBox);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(8);
    m_qr = new QrCodeView;
    code->addWidget(m_qr, 0, Qt::AlignHCenter);
    m_expiry = new QLabel;
    m_expiry->setObjectName(QStringLiteral("lan-pairing-expiry"));
    m_expiry->setAlignment(Qt::AlignHCenter);
    code->addWidget(m_expiry);
    // Read-only text that wraps anywhere: the code is one long line of JSON, selected and copied
    // as it is onto a device that cannot scan it.
    m_codeText = new QPlainTextEdit;
    m_codeText->setObjectName(QStringLiteral("lan-pairing-code-text"));
    m_codeText->setReadOnly(true);
    m_codeText->setWordWrapMode(QTextOption::WrapAnywhere);
    m_codeText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Six lines of text plus 20 pixels: a line spacing of 17 gives 122. The fixed font has to be
    // set first, since the height is measured from the font in use at this moment.
    m_codeText->setFixedHeight(m_codeText->fontMetrics().lineSpacing() * 6 + 20);
    m_codeText->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border: 1px solid %1; "
                                             "border-radius: 8px; padding: 4px; }")
                                  .arg(ModuleTheme::css(ModuleTheme::divider)));
    code->addWidget(m_codeText);
    m_copy = new ZelvanButton(ZelvanButton::Genre::Contour);
    m_copy->setObjectName(QStringLiteral("lan-pairing-copy"));
    m_copy->setIcone(Glyphes::Glyphe::Copier);
    // The button is hidden without a code, yet the test stays: a click must never replace the
    // clipboard's content with an empty text or an expired code.
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (!m_joinCode.isEmpty() && !m_codeExpired)
            QGuiApplication::clipboard()->setText(m_joinCode);
    });
    code->addWidget(m_copy, 0, Qt::AlignHCenter);
    m_expired = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_expired->setObjectName(QStringLiteral("lan-pairing-expired"));
    m_expired->setAlignment(Qt::AlignHCenter);
    code->addWidget(m_expired);
    colonne->addWidget(m_codeBox);

    colonne->addWidget(divider());

    m_establishmentsHeading = heading(QStringLiteral("lan-pairing-establishments-heading"));
    colonne->addWidget(m_establishmentsHeading);
    m_establishmentsLayout = new QVBoxLayout;
    m_establishmentsLayout->setSpacing(4);
    colonne->addLayout(m_establishmentsLayout);
    for (const auto& [id, nom] : m_setup.establishmentNames) {
        auto* coche = new QCheckBox(nom);
        coche->setObjectName(QStringLiteral("lan-pairing-establishment-%1").arg(id));
        coche->setAccessibleName(nom);
        // Checked before the signal is connected. Otherwise the handler would run during
        // construction and call showPending() while m_pendingLayout does not exist yet.
        coche->setChecked(true);
        // A plain variable for the lambda to copy, since a structured binding cannot be captured
        // before C++20.
        const qint64 identifiant = id;
        connect(coche, &QCheckBox::toggled, this, [this, identifiant](bool cochee) {
            if (cochee)
                m_selected.insert(identifiant);
            else
                m_selected.remove(identifiant);
            // The approve buttons are enabled only while at least one establishment is selected,
            // and that state is fixed when a card is built, so a change of selection rebuilds the
            // cards.
            showPending();
        });
        m_establishmentsLayout->addWidget(coche);
        m_checks << coche;
    }

    auto* enTete = new QHBoxLayout;
    m_pendingHeading = heading(QStringLiteral("lan-pairing-pending-heading"));
    enTete->addWidget(m_pendingHeading, 1);
    m_refreshButton = iconButton(QStringLiteral("lan-pairing-refresh"), Glyphes::Glyphe::Actualiser,
                                 QColor::fromRgb(ModuleTheme::primary));
    connect(m_refreshButton, &QToolButton::clicked, this, &LanServerPairingPage::refresh);
    enTete->addWidget(m_refreshButton);
    colonne->addLayout(enTete);
    m_pendingLayout = new QVBoxLayout;
    m_pendingLayout->setSpacing(8);
    colonne->addLayout(m_pendingLayout);

    m_errorLabel = new StyledLabel({}, StyledLabel::Role::Erreur);
    m_errorLabel->setObjectName(QStringLiteral("lan-pairing-error"));
    m_errorLabel->setWordWrap(true);
    colonne->addWidget(m_errorLabel);

    colonne->addWidget(divider());
    m_devicesHeading = heading(QStringLiteral("lan-pairing-devices-heading"));
    colonne->addWidget(m_devicesHeading);
    m_devicesLayout = new QVBoxLayout;
    m_devicesLayout->setSpacing(8);
    colonne->addLayout(m_devicesLayout);
    colonne->addStretch(1);

    m_frame->setBody(defilement);
    // The whole scaffold sits inside the guard, so what the guard withholds is the entire page,
    // and its answer also decides below whether data is loaded at all.
    m_garde = new PermissionGuard(permission, m_frame, securityContext);
    layout->addWidget(m_garde);

    // The code disappears at its expiry, and a listed request that expires leaves the list.
    m_timer = new QTimer(this);
    // An expiry is noticed at the first tick at or after it, so normally within about a second.
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &LanServerPairingPage::tick);
    m_timer->start();

    m_relay->page = this;
    // A weak reference, so that the listener held by the service does not keep the relay alive
    // after the page has released it.
    std::weak_ptr<Relay> relais = m_relay;
    m_listenerId = m_setup.securityService->addPairingChangeListener([relais] {
        QCoreApplication* application = QCoreApplication::instance();
        if (!application || relais.expired())
            return;
        // The application object is the receiver rather than the page: it lives on the UI thread
        // and outlasts the page, so the call can be queued from another thread without touching
        // the page there. Whether the page still exists is decided when the queued call runs.
        QMetaObject::invokeMethod(
            application,
            [relais] {
                if (const auto r = relais.lock(); r && r->page)
                    r->page->refresh();
            },
            Qt::QueuedConnection);
    });

    // Comes after the last widget is built, because retranslate() writes to all of them without
    // testing for null.
    connectRetranslation();
    // Without access nothing is read from the database. The first load is then left to
    // showEvent(), and m_loadedOnce makes sure that only one of the two places does it.
    if (m_garde->accesAccorde()) {
        m_loadedOnce = true;
        refresh();
        loadAddresses();
    }
}

LanServerPairingPage::~LanServerPairingPage() {
    // The listener goes first so that the service has no more reason to call it, then the pointer
    // is cleared for reloads already queued. Clearing it by hand matters because a QPointer resets
    // itself only later, in the base class destructors, when this class's members are already
    // gone.
    m_setup.securityService->removePairingChangeListener(m_listenerId);
    m_relay->page = nullptr;
}

// With a parent, the page belongs to it in the usual Qt way; with a null parent the caller owns
// the result.
LanServerPairingPage* buildServerPage(LanServerPairingPageSetup setup,
                                      SecurityContextService& securityContext, QWidget* parent) {
    return new LanServerPairingPage(std::move(setup), securityContext, parent);
}

// Covers a page built while access was refused: the first time it is shown with access granted, it
// loads. Later showings do not reload, as the listener, the timer and the refresh button keep the
// lists current.
void LanServerPairingPage::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    if (!m_loadedOnce && m_garde->accesAccorde()) {
        m_loadedOnce = true;
        refresh();
        loadAddresses();
    }
}

// T is what the work returns and what done receives. An exception thrown by the work goes to
// failed instead, so exactly one of the two outcomes is handled. The callbacks used below write
// members and widgets, which is allowed on the UI thread only; the work must therefore leave
// widgets alone and use values copied beforehand.
template <typename T>
void LanServerPairingPage::run(std::function<T()> work, std::function<void(const T&)> done,
                               std::function<void(std::exception_ptr)> failed) {
    // The security service's statements belong on the server database's worker: a page's call
    // never waits behind the shop's checkout, nor the checkout behind it.
    BackgroundTask::lancerSur<T>(m_setup.serverWorker, this, std::move(work), std::move(done),
                                 std::move(failed));
}

// Microseconds since the epoch, from the clock given in the setup when there is one, otherwise
// from the system clock. Expiry dates are in milliseconds and have to be multiplied by 1000 before
// they are compared with this.
qint64 LanServerPairingPage::nowMicros() const {
    if (m_setup.clock)
        return m_setup.clock->maintenantMicros();
    return HorlogeSysteme().maintenantMicros();
}

// For display only: 12:00:00 UTC reads 14:00:00 on a machine two hours ahead. Expiry tests work on
// the UTC moment and never on this text.
QString LanServerPairingPage::localMoment(const QDateTime& utc) const {
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// ---- operations ----------------------------------------------------------------------------

void LanServerPairingPage::refresh() {
    // One reload at a time. Calls that arrive meanwhile are merged into a single further run:
    // three changes during one reload cause one more reload, not three, and that one starts after
    // the last change, so nothing is missed.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    LanSecurityService* securite = m_setup.securityService;
    LanPairedDeviceReader* lecteur = m_setup.deviceReader;
    PermissionAuthorizer* autorisations = &m_authorizer;
    const QString hote = m_setup.hostDeviceId;
    // Ends both the successful and the failed path; a path that skipped it would leave
    // m_refreshing set and block all later reloads. The flag is lowered before refresh() is called
    // again, or that call would only note itself as pending and return.
    auto fin = [this] {
        m_refreshing = false;
        if (m_refreshAgain) {
            m_refreshAgain = false;
            refresh();
        }
    };
    run<Snapshot>(
        [securite, lecteur, autorisations, hote] {
            autorisations->exiger(permission);
            Snapshot instantane;
            instantane.pending = securite->listPendingPairings();
            // Paired devices are looked up under the identity's enterprise. With no identity the
            // device list stays empty, while pending requests are still listed.
            if (const auto identite = securite->loadIdentity())
                instantane.devices = lecteur->listDevices(identite->entrepriseId, hote);
            return instantane;
        },
        [this, fin](const Snapshot& instantane) {
            // Both lists come from the same snapshot and are replaced before either is drawn.
            // Assigning m_pending frees the old elements, which is why card buttons keep copies of
            // ids instead of references into the list.
            m_pending = instantane.pending;
            m_devices = instantane.devices;
            showPending();
            showDevices();
            fin();
        },
        // A failed reload shows nothing: the list stays as it was until the next one.
        [fin](std::exception_ptr) { fin(); });
}

void LanServerPairingPage::createRequest() {
    LanSecurityService* securite = m_setup.securityService;
    PermissionAuthorizer* autorisations = &m_authorizer;
    // Copied on the UI thread at the moment of the click, so a later choice in the address picker
    // does not change the request being created.
    const QUrl adresse = m_endpoint;
    struct Cree {
        QString code;
        QDateTime expiresAt;
    };
    run<Cree>(
        [securite, autorisations, adresse] {
            autorisations->exiger(permission);
            const auto identite = securite->loadIdentity();
            if (!identite)
                throw LanSecurityException(QStringLiteral("Identité serveur HTTPS inactive."));
            // The joining device's id is known only once it claims the code.
            const QString provisoire =
                QStringLiteral("pending-") + QString::number(HorlogeSysteme().maintenantMicros());
            const LanPairingRequest demande =
                securite->createPairingRequest(provisoire, adresse, identite->entrepriseId);
            LanJoinQrService qr(*securite);
            return Cree{qr.createPayload(demande), demande.expiresAtUtc};
        },
        [this](const Cree& cree) {
            // A new code takes the place of the one on show, if any. The expired mark must be
            // lowered before showCode(), which would otherwise display the message beside the
            // fresh code. After a failure none of this runs, and the earlier code stays in place
            // with the error below.
            m_joinCode = cree.code;
            m_expiresAt = cree.expiresAt;
            m_codeExpired = false;
            m_error.clear();
            m_qr->setData(m_joinCode);
            showCode();
            showError();
            refresh();
        },
        [this](std::exception_ptr erreur) {
            m_error = BackgroundTask::message(erreur);
            showError();
        });
}

// A request for an unknown device goes straight through; one whose device is already paired needs
// a confirmation first. An id no longer in the list is also passed on, so that the service decides
// and its answer, such as an expiry, reaches the user.
void LanServerPairingPage::approve(const QString& pairingId) {
    const auto it = std::find_if(m_pending.cbegin(), m_pending.cend(),
                                 [&](const LanPendingPairing& p) { return p.pairingId == pairingId; });
    if (it == m_pending.cend() || !it->deviceAlreadyPaired) {
        approveNow(pairingId);
        return;
    }
    // Approving a device id that already holds a credential replaces that access: someone who
    // copied the id of a paired till must not take its place unnoticed.
    QPointer<LanServerPairingPage> garde(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, selon("Appareil déjà associé", "Device already paired"),
        selon(
            QStringLiteral(
                "« %1 » (%2) est déjà associé à ce serveur. L’approuver remplace son accès actuel : "
                "vérifiez que c’est bien le même appareil.")
                .arg(it->deviceName, it->deviceId),
            QStringLiteral("“%1” (%2) is already paired with this server. Approving it replaces its current "
                           "access: check that it is the same device.")
                .arg(it->deviceName, it->deviceId)),
        selon("Approuver quand même", "Approve anyway"), selon("Annuler", "Cancel"),
        [garde, pairingId](bool oui) {
            if (oui && garde)
                garde->approveNow(pairingId);
        });
    dialogue->setObjectName(QStringLiteral("lan-pairing-already-paired-dialog"));
}

// The result separates two endings: true for approved, false for expired, while any other failure
// travels as an exception to the error callback. All three finish with a reload, so the card of a
// settled request does not linger.
void LanServerPairingPage::approveNow(const QString& pairingId) {
    LanSecurityService* securite = m_setup.securityService;
    PermissionAuthorizer* autorisations = &m_authorizer;
    // The selection as it stands now. After the confirmation dialog this means the moment of the
    // answer, not that of the first click; toggles made while the worker runs have no effect on
    // this approval.
    const QSet<qint64> etablissements = m_selected;
    run<bool>(
        [securite, autorisations, etablissements, pairingId] {
            autorisations->exiger(permission);
            try {
                securite->approvePairing(etablissements, pairingId);
            } catch (const LanSecurityException&) {
                // A request that ran out of time reads as expired, never as refused.
                const auto etat = securite->pairingStatus(pairingId);
                if (etat && etat->status == LanPairingStatus::expired)
                    return false;
                throw;
            }
            return true;
        },
        [this](const bool& approuve) {
            if (!approuve) {
                m_error = selon("Demande expirée", "Request expired");
                showError();
            }
            refresh();
        },
        [this](std::exception_ptr erreur) {
            m_error = BackgroundTask::message(erreur);
            showError();
            refresh();
        });
}

void LanServerPairingPage::reject(const QString& pairingId) {
    LanSecurityService* securite = m_setup.securityService;
    PermissionAuthorizer* autorisations = &m_authorizer;
    run<bool>(
        [securite, autorisations, pairingId] {
            autorisations->exiger(permission);
            securite->rejectPairing(pairingId);
            return true;
        },
        [this](const bool&) { refresh(); },
        // A refusal that fails (the request expired meanwhile) shows nothing; the reload drops it.
        [this](std::exception_ptr) { refresh(); });
}

void LanServerPairingPage::revoke(const QString& deviceId) {
    const auto it = std::find_if(m_devices.cbegin(), m_devices.cend(),
                                 [&](const LanPairedDevice& d) { return d.deviceId == deviceId; });
    // Only an active device can be revoked. The list may have been reloaded since the button was
    // drawn, so a device that has vanished or is already revoked ends here without a dialog.
    if (it == m_devices.cend() || !it->active)
        return;
    // A copy, because a reload while the dialog is open replaces m_devices and would leave the
    // iterator dangling.
    const LanPairedDevice appareil = *it;
    QPointer<LanServerPairingPage> garde(this);
    auto* dialogue = ConfirmationDialog::demander(
        this, selon("Révoquer cet appareil ?", "Revoke this device?"),
        selon(QStringLiteral("« %1 » ne pourra plus se synchroniser avec ce serveur. Pour le reconnecter, il "
                             "faudra l’associer de nouveau.")
                  .arg(appareil.deviceName),
              QStringLiteral("“%1” will no longer synchronise with this server. To connect it again, pair it "
                             "anew.")
                  .arg(appareil.deviceName)),
        selon("Révoquer", "Revoke"), selon("Annuler", "Cancel"), [garde, appareil](bool oui) {
            if (oui && garde)
                garde->revokeNow(appareil);
        });
    dialogue->setObjectName(QStringLiteral("lan-pairing-revoke-dialog"));
}

// Runs once the dialog has been confirmed. The enterprise is read from the identity on the worker,
// so without an active identity nothing is revoked and the message is shown. The list is reloaded
// on failure too, in case the device changed in the meantime.
void LanServerPairingPage::revokeNow(const LanPairedDevice& device) {
    LanSecurityService* securite = m_setup.securityService;
    PermissionAuthorizer* autorisations = &m_authorizer;
    const QString deviceId = device.deviceId;
    run<bool>(
        [securite, autorisations, deviceId] {
            autorisations->exiger(permission);
            const auto identite = securite->loadIdentity();
            if (!identite)
                throw LanSecurityException(QStringLiteral("Identité serveur HTTPS inactive."));
            securite->revokeDevice(deviceId, identite->entrepriseId);
            return true;
        },
        [this](const bool&) { refresh(); },
        [this](std::exception_ptr erreur) {
            m_error = BackgroundTask::message(erreur);
            showError();
            refresh();
        });
}

// Listing addresses goes through the worker like the other operations, so a slow lister does not
// hold up the window. With no lister in the setup, the picker is filled at once from the endpoint
// alone.
void LanServerPairingPage::loadAddresses() {
    if (!m_setup.listAddresses) {
        showAddresses();
        return;
    }
    auto lister = m_setup.listAddresses;
    run<QStringList>([lister] { return lister(); },
                     [this](const QStringList& adresses) {
                         m_addresses = adresses;
                         showAddresses();
                     },
                     // Without the list, the endpoint's own host stays the only choice.
                     [this](std::exception_ptr) { showAddresses(); });
}

void LanServerPairingPage::chooseAddress(const QString& host) {
    // Choosing the current host again changes nothing, so endpointChosen is called only for a real
    // change.
    if (host.isEmpty() || host == m_endpoint.host())
        return;
    // Only an address the lister offered: the picker must not become a way to point joining
    // devices at an arbitrary host.
    if (!m_addresses.contains(host) && host != m_setup.serverEndpoint.host())
        return;
    // Only the host changes; scheme, port and path stay as configured. The next request created
    // carries the new endpoint.
    m_endpoint.setHost(host);
    m_statusTile->setSousTitre(m_endpoint.toString());
    if (m_setup.endpointChosen)
        m_setup.endpointChosen(m_endpoint);
}

void LanServerPairingPage::tick() {
    const qint64 maintenant = nowMicros();
    // The bound is inclusive: an expiry at 5000 ms is 5,000,000 microseconds, so the code still
    // stands at 4,999,999 and goes at 5,000,000. The expired mark makes this run once for each
    // code, and an invalid date never expires.
    if (!m_joinCode.isEmpty() && !m_codeExpired && m_expiresAt.isValid() &&
        maintenant >= m_expiresAt.toMSecsSinceEpoch() * 1000) {
        // The code carries the request's nonce: once it can no longer be used, it goes.
        m_codeExpired = true;
        m_joinCode.clear();
        m_qr->setData({});
        showCode();
    }
    const bool expireeListee =
        std::any_of(m_pending.cbegin(), m_pending.cend(), [&](const LanPendingPairing& p) {
            return maintenant >= p.expiresAtUtc.toMSecsSinceEpoch() * 1000;
        });
    // Without the second test, a reload slower than a second would collect a further one at each
    // tick. If an expired request is still listed afterwards, the next tick tries again.
    if (expireeListee && !m_refreshing)
        refresh();
}

// ---- display -------------------------------------------------------------------------------

void LanServerPairingPage::retranslate() {
    m_frame->setTitle(selon("Réseau local • Serveur", "Local network • Server"));
    m_statusTile->setTitre(m_setup.statusLabel);
    m_statusTile->setSousTitre(m_endpoint.toString());
    m_addressField->setLibelle(selon("Adresse du serveur", "Server address"));
    m_addressField->comboBox()->setAccessibleName(selon("Adresse du serveur", "Server address"));
    const QString ajouter = selon("Ajouter un appareil", "Add a device");
    m_add->setText(ajouter);
    m_add->setAccessibleName(ajouter);
    const QString copier = selon("Copier le code", "Copy the code");
    m_copy->setText(copier);
    m_copy->setAccessibleName(copier);
    m_qr->setAccessibleName(selon("Code QR d’association", "Pairing QR code"));
    // The label's own text is the join code: its accessible name says what it is, not what it holds.
    m_codeText->setAccessibleName(selon("Code d’association à copier", "Pairing code to copy"));
    m_establishmentsHeading->setText(selon("Établissements autorisés", "Authorized establishments"));
    m_pendingHeading->setText(selon("Demandes en attente", "Pending requests"));
    const QString actualiser = selon("Actualiser les demandes", "Refresh requests");
    m_refreshButton->setToolTip(actualiser);
    m_refreshButton->setAccessibleName(actualiser);
    m_devicesHeading->setText(selon("Appareils associés", "Paired devices"));
    showCode();
    showPending();
    showDevices();
    showAddresses();
    showError();
}

// Three states come from two members: with neither a code nor the expired mark the whole box is
// hidden; with a code the picture, text, date and copy button show; once expired only the message
// is left.
void LanServerPairingPage::showCode() {
    const bool code = !m_joinCode.isEmpty();
    m_codeBox->setVisible(code || m_codeExpired);
    m_qr->setVisible(code);
    m_codeText->setVisible(code);
    m_copy->setVisible(code);
    // Setting the text again would lose the user's selection and scroll position, so an unchanged
    // code is left alone when the language changes.
    if (m_codeText->toPlainText() != m_joinCode)
        m_codeText->setPlainText(m_joinCode);
    m_expiry->setVisible(code);
    if (code)
        m_expiry->setText(selon("Expiration : ", "Expiration: ") + localMoment(m_expiresAt));
    m_expired->setVisible(m_codeExpired);
    m_expired->setText(selon("Demande expirée", "Request expired"));
}

// The layout hands over each item, which must be deleted here, but the widget stays a child of the
// page: it is hidden at once so that it does not show through the new content, and deleted from
// the event loop in case one of its own signals is still being handled. Items that are nested
// layouts are not emptied, so the lists cleared here must hold widgets directly.
void LanServerPairingPage::clearLayout(QVBoxLayout* layout) {
    while (QLayoutItem* element = layout->takeAt(0)) {
        if (QWidget* w = element->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete element;
    }
}

void LanServerPairingPage::showPending() {
    clearLayout(m_pendingLayout);
    // The generation need not change here: a batch still queued finds the list empty and builds
    // nothing.
    if (m_pending.isEmpty()) {
        auto* vide = new StyledLabel(selon("Aucune demande en attente.", "No pending request."),
                                     StyledLabel::Role::Secondaire);
        vide->setObjectName(QStringLiteral("lan-pairing-pending-empty"));
        m_pendingLayout->addWidget(vide);
        return;
    }
    m_cardsShown = 0;
    // A new number disowns any batch still queued for the previous list. If batch 7 is waiting
    // when the list is redrawn as 8, it sees the difference and stops; otherwise two chains would
    // advance the same m_cardsShown and spoil the pauses between batches.
    addPendingCards(++m_pendingGeneration);
}

// Builds cards for at most about a quarter of a frame, then lets the window paint before the next ones:
// two hundred requests must not freeze the page while they are laid out. A batch's cards go into a
// box of their own, shown once: each card shown in the visible list laid the whole column out
// again, so that the last batches each took most of a frame.
void LanServerPairingPage::addPendingCards(quint64 generation) {
    constexpr int cartesAuMoins = 4;
    constexpr qint64 budgetMs = 4;
    QElapsedTimer chrono;
    chrono.start();
    const bool approuvable = !m_selected.isEmpty();
    int construites = 0;
    QWidget* lot = nullptr;
    QVBoxLayout* cartes = nullptr;
    // Captures the box by reference, as it is created later, with the first card of the batch.
    // When no card was built there is nothing to show.
    const auto montrerLot = [this, &lot] {
        if (!lot)
            return;
        m_pendingLayout->addWidget(lot);
        lot->show();
    };
    while (m_cardsShown < m_pending.size()) {
        // Both conditions must hold. Cards of 2 ms each stop after four, at 8 ms, since four are
        // always built to make progress; cards of half a millisecond go on to about eight, when 4
        // ms have passed.
        if (construites >= cartesAuMoins && chrono.elapsed() >= budgetMs) {
            montrerLot();
            // A zero delay puts the next batch behind the events already waiting, which gives the
            // window its turn to paint and react. With the page as context, the call is dropped if
            // the page is destroyed first.
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == m_pendingGeneration)
                    addPendingCards(generation);
            });
            return;
        }
        const LanPendingPairing& demande = m_pending[m_cardsShown];
        ++m_cardsShown;
        ++construites;
        auto* carte = new ListTileCard;
        carte->setObjectName(QStringLiteral("lan-pairing-request"));
        carte->setProperty("pairingId", demande.pairingId);
        carte->setGlyphe(demande.deviceAlreadyPaired ? Glyphes::Glyphe::Attention
                                                     : Glyphes::Glyphe::Personne);
        carte->setCouleurAccent(
            QColor::fromRgb(demande.deviceAlreadyPaired ? ModuleTheme::warning : ModuleTheme::primary));
        // Texts of fixed lines rather than wrapped labels: two hundred cards laid out by
        // height-for-width text measurement froze the page while the list came in.
        carte->setTitreUneLigne(true);
        carte->setTitre(demande.deviceName);
        QStringList lignes{
            demande.deviceId, selon("Expire : ", "Expires: ") + localMoment(demande.expiresAtUtc),
            selon("Code de confirmation : ", "Confirmation code: ") + groupedCode(demande.confirmationCode)};
        if (demande.deviceAlreadyPaired)
            lignes << selon("Déjà associé : l’approbation remplacera son accès.",
                            "Already paired: approving replaces its access.");
        // One line more than written, for a device id cut on a narrow window.
        carte->setLignesMax(static_cast<int>(lignes.size()) + 1);
        carte->setSousTitre(lignes.join(QLatin1Char('\n')));

        auto* actions = new QWidget;
        auto* rangee = new QHBoxLayout(actions);
        rangee->setContentsMargins(0, 0, 0, 0);
        auto* refuser = iconButton(QStringLiteral("lan-pairing-reject"), Glyphes::Glyphe::Fermer,
                                   QColor::fromRgb(ModuleTheme::error));
        const QString texteRefuser = selon("Refuser", "Reject");
        refuser->setToolTip(texteRefuser);
        refuser->setAccessibleName(texteRefuser);
        const QString id = demande.pairingId;
        connect(refuser, &QToolButton::clicked, this, [this, id] { reject(id); });
        auto* approuver = iconButton(QStringLiteral("lan-pairing-approve"), Glyphes::Glyphe::Valider,
                                     QColor::fromRgb(ModuleTheme::success));
        const QString texteApprouver = selon("Approuver", "Approve");
        approuver->setToolTip(texteApprouver);
        approuver->setAccessibleName(texteApprouver);
        approuver->setEnabled(approuvable);
        connect(approuver, &QToolButton::clicked, this, [this, id] { approve(id); });
        rangee->addWidget(refuser);
        rangee->addWidget(approuver);
        carte->setFin(actions);
        if (!lot) {
            lot = new QWidget;
            cartes = new QVBoxLayout(lot);
            cartes->setContentsMargins(0, 0, 0, 0);
            // The same gap as between the boxes themselves, so the border between two batches
            // cannot be seen.
            cartes->setSpacing(m_pendingLayout->spacing());
        }
        cartes->addWidget(carte);
    }
    // Shown here, inside the budget: left to the layout, every batch would be shown and polished
    // by queued calls run one after the other in a single turn.
    montrerLot();
}

void LanServerPairingPage::showDevices() {
    clearLayout(m_devicesLayout);
    if (m_devices.isEmpty()) {
        auto* vide = new StyledLabel(selon("Aucun appareil associé.", "No paired device."),
                                     StyledLabel::Role::Secondaire);
        vide->setObjectName(QStringLiteral("lan-pairing-devices-empty"));
        m_devicesLayout->addWidget(vide);
        return;
    }
    QHash<qint64, QString> noms;
    // Devices store establishment ids only, so names come from the setup. An id without a name
    // there is shown as its number: 7 reads "7" rather than disappearing from the card.
    for (const auto& [id, nom] : m_setup.establishmentNames)
        noms.insert(id, nom);
    for (const LanPairedDevice& appareil : m_devices) {
        auto* carte = new ListTileCard;
        carte->setObjectName(QStringLiteral("lan-pairing-device"));
        carte->setProperty("deviceId", appareil.deviceId);
        carte->setGlyphe(appareil.active ? Glyphes::Glyphe::ValiderCercle : Glyphes::Glyphe::Interdit);
        carte->setCouleurAccent(QColor::fromRgb(appareil.active ? ModuleTheme::success : ModuleTheme::hint));
        carte->setTitre(appareil.deviceName);
        QStringList etablissements;
        for (qint64 id : appareil.establishmentIds)
            etablissements << noms.value(id, QString::number(id));
        QStringList lignes{appareil.deviceId};
        if (!etablissements.isEmpty())
            lignes << etablissements.join(QStringLiteral(", "));
        // The revocation date is read for inactive devices only.
        lignes << (appareil.active
                       ? selon("Actif", "Active")
                       : selon("Révoqué le ", "Revoked on ") + localMoment(appareil.revokedAtUtc));
        carte->setSousTitre(lignes.join(QLatin1Char('\n')));
        // A revoked device stays listed but has no button, the same rule that revoke() applies
        // again at the click.
        if (appareil.active) {
            auto* revoquer = new ZelvanButton(ZelvanButton::Genre::Texte, selon("Révoquer", "Revoke"));
            revoquer->setObjectName(QStringLiteral("lan-pairing-revoke"));
            revoquer->setAccessibleName(revoquer->text());
            revoquer->setCouleurs(QColor::fromRgb(ModuleTheme::error));
            const QString id = appareil.deviceId;
            connect(revoquer, &QAbstractButton::clicked, this, [this, id] { revoke(id); });
            carte->setFin(revoquer);
        }
        m_devicesLayout->addWidget(carte);
    }
}

void LanServerPairingPage::showAddresses() {
    QList<QPair<QString, QVariant>> options;
    const QString courante = m_endpoint.host();
    QStringList hotes = m_addresses;
    // The endpoint's host may be missing from the offered list, or the list may be empty after a
    // failed lookup. It is put first so that the field can always show the value in use.
    if (!courante.isEmpty() && !hotes.contains(courante))
        hotes.prepend(courante);
    for (const QString& hote : hotes)
        options.append({hote, hote});
    m_addressField->setOptions(options);
    m_addressField->setValeur(courante);
    // With a single host there is nothing to choose, so the field only displays it.
    m_addressField->setEnabled(hotes.size() > 1);
}

// Hidden when there is no message, so that an empty label takes no room in the column.
void LanServerPairingPage::showError() {
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
}

} // namespace zelvan
