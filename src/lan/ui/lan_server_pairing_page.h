#pragma once

#include "lan/lan_paired_devices.h"
#include "lan/lan_pairing_records.h"
#include "ui/page.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class DatabaseWorker;
class Horloge;
class LanPairedDeviceReader;
class LanSecurityService;
class ListTileCard;
class PermissionGuard;
class PermissionAuthorizer;
class SecurityContextService;
class SelectField;
class StyledLabel;
class ZelvanButton;
class ZelvanModuleScaffold;
class QrCodeView;

// What the host's composition hands to the pairing page.
struct LanServerPairingPageSetup {
    LanSecurityService* securityService = nullptr;
    LanPairedDeviceReader* deviceReader = nullptr;
    // The server database's worker, on which every call of the page runs; null in a test that
    // runs the page's calls on the business worker.
    DatabaseWorker* serverWorker = nullptr;
    // The server's https address written into each pairing request (scheme, host and port).
    QUrl serverEndpoint;
    // The private addresses the administrator may pick for the endpoint's host; asked off the
    // UI thread. None: the picker offers only the endpoint's own host.
    std::function<QStringList()> listAddresses;
    // Told each time the administrator picks another address (the composition keeps it).
    std::function<void(const QUrl&)> endpointChosen;
    // The establishments of the enterprise that may be granted, in the order shown.
    QList<QPair<qint64, QString>> establishmentNames;
    // The server's state for the first tile ("Serveur LAN actif").
    QString statusLabel;
    // This device's own id: its host credential is not offered for revocation.
    QString hostDeviceId;
    // The clock that decides when a shown code has expired; the machine's when null.
    const Horloge* clock = nullptr;
};

// The principal device's screen on which an administrator adds devices to the local network:
// it creates a pairing request and shows its join code (QR and text), lets the administrator
// tick the establishments a new device may use, lists the claimed requests with their
// confirmation code to approve or refuse, and the paired devices to revoke.
class LanServerPairingPage : public Page {
    Q_OBJECT
public:
    static const QString permission; // "parametres.modifier"

    LanServerPairingPage(LanServerPairingPageSetup setup, SecurityContextService& securityContext,
                         QWidget* parent = nullptr);
    ~LanServerPairingPage() override;

    // Reloads the pending requests and the paired devices. A reload asked while one runs is
    // run once more after it, so that a claim written during a reload is not missed.
    void refresh();
    // "Ajouter un appareil".
    void createRequest();
    // Approves with the ticked establishments; asks first when the device is already paired.
    void approve(const QString& pairingId);
    void reject(const QString& pairingId);
    // Asks for confirmation, then revokes.
    void revoke(const QString& deviceId);
    void chooseAddress(const QString& host);

    // What tests and captures read.
    PermissionGuard* garde() const { return m_garde; }
    const QList<LanPendingPairing>& pending() const { return m_pending; }
    const QList<LanPairedDevice>& devices() const { return m_devices; }
    QString joinCode() const { return m_joinCode; }
    bool codeExpired() const { return m_codeExpired; }
    QSet<qint64> selectedEstablishments() const { return m_selected; }
    QString error() const { return m_error; }
    QUrl endpoint() const { return m_endpoint; }
    bool refreshing() const { return m_refreshing; }
    // Every listed request has its card (they are built a few at a time).
    bool pendingCardsShown() const { return m_cardsShown >= m_pending.size(); }

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;

private:
    struct Relay;
    struct Snapshot {
        QList<LanPendingPairing> pending;
        QList<LanPairedDevice> devices;
    };

    template <typename T>
    void run(std::function<T()> work, std::function<void(const T&)> done,
             std::function<void(std::exception_ptr)> failed);
    void approveNow(const QString& pairingId);
    void revokeNow(const LanPairedDevice& device);
    void loadAddresses();
    void tick();
    qint64 nowMicros() const;
    QString localMoment(const QDateTime& utc) const;
    void showCode();
    void showEstablishments();
    void showPending();
    void addPendingCards(quint64 generation);
    void showDevices();
    void showAddresses();
    void showError();
    void clearLayout(QVBoxLayout* layout);

    LanServerPairingPageSetup m_setup;
    PermissionAuthorizer& m_authorizer;
    std::shared_ptr<Relay> m_relay;
    int m_listenerId = 0;

    // Page state.
    QString m_joinCode;
    QDateTime m_expiresAt;
    bool m_codeExpired = false;
    QList<LanPendingPairing> m_pending;
    QList<LanPairedDevice> m_devices;
    QSet<qint64> m_selected;
    QString m_error;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    bool m_loadedOnce = false;
    qsizetype m_cardsShown = 0;
    quint64 m_pendingGeneration = 0;
    QUrl m_endpoint;
    QStringList m_addresses;

    // Widgets.
    ZelvanModuleScaffold* m_frame = nullptr;
    PermissionGuard* m_garde = nullptr;
    ListTileCard* m_statusTile = nullptr;
    SelectField* m_addressField = nullptr;
    ZelvanButton* m_add = nullptr;
    QWidget* m_codeBox = nullptr;
    QrCodeView* m_qr = nullptr;
    QLabel* m_expiry = nullptr;
    QPlainTextEdit* m_codeText = nullptr;
    ZelvanButton* m_copy = nullptr;
    StyledLabel* m_expired = nullptr;
    QLabel* m_establishmentsHeading = nullptr;
    QVBoxLayout* m_establishmentsLayout = nullptr;
    QList<QCheckBox*> m_checks;
    QLabel* m_pendingHeading = nullptr;
    QToolButton* m_refreshButton = nullptr;
    QVBoxLayout* m_pendingLayout = nullptr;
    StyledLabel* m_errorLabel = nullptr;
    QLabel* m_devicesHeading = nullptr;
    QVBoxLayout* m_devicesLayout = nullptr;
    QTimer* m_timer = nullptr;
};

// What the host's composition calls to build the page once its server runs.
LanServerPairingPage* buildServerPage(LanServerPairingPageSetup setup,
                                      SecurityContextService& securityContext, QWidget* parent = nullptr);

} // namespace zelvan
