#pragma once

#include "lan/lan_client_pairing.h"
#include "lan/lan_context_catalog.h"
#include "lan/lan_join_approval_waiter.h"
#include "lan/lan_join_contract.h"
#include "lan/nsd_lan_discovery_service.h"
#include "ui/page.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QThread;
class QVBoxLayout;

namespace zelvan {

class Card;
class Horloge;
class ChampMultiligne;
class LanClientPairingStore;
class LanContextAdoptionService;
class LanJoinClientService;
class ListTileCard;
class PermissionGuard;
class SecurityContextService;
class SelectField;
class StyledLabel;
class SynchronisationSettingsService;
class ZelvanButton;
class ZelvanModuleScaffold;

// What the opener hands to the join page. Every service is called on `thread` (the sync
// thread: the join steps block on the network), never on the window's thread.
struct LanJoinClientPageSetup {
    LanJoinClientService* join = nullptr;
    NsdLanDiscoveryService* discovery = nullptr;
    LanContextAdoptionService* adoption = nullptr;
    LanClientPairingStore* pairings = nullptr;
    SynchronisationSettingsService* settings = nullptr;
    // This device's fingerprint ("sha256:" and 64 hex digits), asked on `thread`.
    std::function<QString()> deviceId;
    // "ZelVan " and the platform's name.
    QString deviceName;
    // Starts the first synchronisation after adoption, on `thread`, and tells `done` (from any
    // thread) once it ended, with its failure if any. None: the page says to run
    // synchronisation by hand.
    std::function<void(std::function<void(std::exception_ptr)> done)> onContextAdopted;
    QThread* thread = nullptr;
    // The clock a pasted code's expiry is read against; the machine's when null.
    const Horloge* clock = nullptr;
    // The pause between approval polls; a timed wait that `cancel` wakes when none.
    LanJoinApprovalWaiter::Delay approvalDelay;
    // Keeps the services above alive until the last step that uses them has ended, also when
    // the page closed first.
    std::shared_ptr<void> owner;
};

// The screen on which a device joins the principal device of its enterprise: it finds
// principal devices on the network, takes the join code pasted from the principal device,
// claims the pairing under this device's fingerprint and shows the confirmation code both
// screens must agree on, waits for the administrator's approval, offers the establishments
// the new credential may use, adopts the chosen one, turns the adopted establishments to
// hybride and runs the first synchronisation. All feedback goes to the status card.
class LanJoinClientPage : public Page {
    Q_OBJECT
public:
    static const QString permission; // "parametres.modifier"

    LanJoinClientPage(LanJoinClientPageSetup setup, SecurityContextService& securityContext,
                      QWidget* parent = nullptr);
    ~LanJoinClientPage() override;

    void discover();
    void claim();
    void retryApproval();
    void adopt();
    void selectServer(const QString& serverId);
    void setCode(const QString& text);
    void selectEstablishment(const QString& uuid);
    void setConfirmDistinctEnterprise(bool confirm);

    // What tests and captures read.
    PermissionGuard* garde() const { return m_garde; }
    bool busy() const { return m_busy; }
    bool waiting() const { return m_waiting; }
    bool ready() const { return m_ready; }
    QString message() const { return m_message; }
    QString confirmationCode() const { return m_confirmation; }
    const QList<DiscoveredLanServer>& servers() const { return m_servers; }
    std::optional<QString> selectedServer() const { return m_selectedServer; }
    const std::optional<LanContextCatalog>& proposal() const { return m_proposal; }
    // Every server found has its tile (they are built a few at a time).
    bool serverTilesShown() const { return m_serverTiles.size() >= m_servers.size(); }
    QString selectedEstablishment() const { return m_selectedEtablissementUuid; }
    bool hasContract() const { return m_contract.has_value(); }

protected:
    void retranslate() override;
    void showEvent(QShowEvent* event) override;

private:
    struct Steps;
    // Told once when an action's steps have ended; with the failure, if any.
    using Fin = std::function<void(std::exception_ptr)>;
    // One action at a time: ignored while one runs; its failure becomes the card's text.
    void runAction(const char* name, std::function<void(Fin)> action);
    template <typename T>
    void onThread(std::function<T()> work, std::function<void(const T&)> done,
                  std::function<void(std::exception_ptr)> failed);
    void initialise(Fin fin);
    void discoverCore(Fin fin);
    void claimCore(Fin fin);
    void waitForApproval(const LanJoinContract& code, Fin fin);
    void propose(const LanClientPairing& pairing, Fin fin);
    void adoptCore(Fin fin);
    void failWith(std::exception_ptr error);
    void setMessage(const QString& fr, const QString& en);
    void refreshView();
    void showServers();
    void addServerTiles(quint64 generation);
    void showProposal();

    LanJoinClientPageSetup m_setup;
    std::shared_ptr<Steps> m_steps;
    QObject* m_worker = nullptr;
    bool m_started = false;

    // Page state.
    QList<DiscoveredLanServer> m_servers;
    std::optional<QString> m_selectedServer;
    std::optional<LanJoinContract> m_contract;
    QString m_confirmation;
    QString m_message;
    QString m_messageFr;
    QString m_messageEn;
    bool m_busy = false;
    bool m_waiting = false;
    bool m_ready = false;
    std::optional<LanClientPairing> m_pairing;
    std::optional<LanContextCatalog> m_proposal;
    QString m_selectedEtablissementUuid;
    bool m_confirmDistinctEnterprise = false;

    // Widgets.
    ZelvanModuleScaffold* m_frame = nullptr;
    PermissionGuard* m_garde = nullptr;
    ZelvanButton* m_search = nullptr;
    QVBoxLayout* m_serversLayout = nullptr;
    QList<ListTileCard*> m_serverTiles;
    quint64 m_serversGeneration = 0;
    ChampMultiligne* m_code = nullptr;
    StyledLabel* m_codeHelp = nullptr;
    ZelvanButton* m_claim = nullptr;
    ZelvanButton* m_retry = nullptr;
    QWidget* m_proposalBox = nullptr;
    SelectField* m_establishment = nullptr;
    QCheckBox* m_distinct = nullptr;
    ZelvanButton* m_adopt = nullptr;
    Card* m_card = nullptr;
    StyledLabel* m_cardText = nullptr;
    StyledLabel* m_confirmationLabel = nullptr;
    StyledLabel* m_readyLine = nullptr;
};

} // namespace zelvan
