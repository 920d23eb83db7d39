#pragma once

#include "core/app_settings.h"
#include "core/language_notifier.h"
#include "core/theme_mode_notifier.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvan {

class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class PermissionAuthorizer;
class SynchronisationOutboxService;

// The settings kept as text under text keys in `parametres`, with the theme and language
// notifiers that the root view follows, one loader and one saver per settings group, and
// the device identifier. A write of one of the seven business keys is also queued for
// synchronisation as "businessSetting" in the same transaction.
class AppSettingsService {
public:
    static AppSettingsService& instance();
    // Built over a given helper (tests); the shared instance uses DatabaseHelper::instance()
    // and the shared enterprise context. `permissionAuthorizer` null: the shared security
    // context; `contexte` null: a context service of its own over the same helper.
    explicit AppSettingsService(DatabaseHelper& databaseHelper,
                                PermissionAuthorizer* permissionAuthorizer = nullptr,
                                EnterpriseContextService* contexte = nullptr);
    ~AppSettingsService();

    static const QStringList& clesMetier();

    // The stored text of the key, unchanged, or nothing when the key has no row.
    std::optional<QString> lire(const QString& cle);
    // Requires "parametres.modifier"; stores the text form of the value.
    void enregistrer(const QString& cle, const QVariant& valeur);
    // Reads and rewrites one key of the program's own bookkeeping in one transaction, so that
    // two callers never lose each other's change: `modifier` receives the stored text
    // (nothing when absent) and returns the new one (nothing deletes the key). Asks no
    // permission (sign-in runs before anybody is signed in) and queues nothing for
    // synchronisation: such keys are never business settings.
    void modifierCleInterne(const QString& cle,
                            const std::function<std::optional<QString>(const std::optional<QString>&)>& modifier);

    void chargerTheme();
    void chargerLangue();
    // Stores the theme through `enregistrer` ("parametres.modifier"), then sets the notifier.
    void enregistrerTheme(const QString& valeur);
    // "fr" or "en" only (else ArgumentInvalideError "Langue non supportée." on "code");
    // stored without a permission check, then the notifier is set.
    void enregistrerLangue(const QString& code);

    // The first-run flow. The language has never been chosen: "apparence.langue" has no row.
    bool choixLanguePremierLancementRequis();
    // Both stored versions ("legal.eula.version", "legal.privacy.version") are the current
    // one; an absent key or another version asks for acceptance again.
    bool consentementJuridiqueActuelAccepte();
    // Records the acceptance of the current versions with the UTC moment, in one
    // transaction, straight into the table: no permission (nobody is signed in yet) and
    // nothing queued for synchronisation.
    void enregistrerConsentementJuridique();
    static QString versionJuridiqueActuelle() { return QStringLiteral("1.0"); }

    ThemeModeNotifier& themeNotifier() { return m_theme; }
    LanguageNotifier& languageNotifier() { return m_langue; }

    // The readings of start-up: exact, case-sensitive matches only.
    static ThemeMode themeDepuisValeur(const std::optional<QString>& valeur);
    static QString langueDepuisValeur(const std::optional<QString>& valeur);
    // True exactly when the stored text is "true"; `defaut` when nothing is stored.
    static bool lireBool(const std::optional<QString>& valeur, bool defaut);

    // "licence.identifiantAppareil": created once, by whoever asks first, without any
    // permission; concurrent first requests all return the one identifier stored.
    QString identifiantAppareil();

    // The groups. Loaders fill every default; savers require "parametres.modifier".
    QString chargerDevise();
    void enregistrerDevise(const QString& code);
    BoutiqueSettings chargerBoutique();
    void enregistrerBoutique(const BoutiqueSettings& boutique);
    TicketSettings chargerTicket();
    void enregistrerTicket(const TicketSettings& ticket);
    DocumentVenteSettings chargerDocumentVente();
    void enregistrerDocumentVente(const DocumentVenteSettings& document);
    NotificationSettings chargerNotifications();
    void enregistrerNotifications(const NotificationSettings& notifications);
    PaiementsElectroniquesSettings chargerPaiementsElectroniques();
    void enregistrerPaiementsElectroniques(const PaiementsElectroniquesSettings& paiements);
    bool sauvegardeAutomatiqueActivee();
    int nombreSauvegardesConservees();
    void enregistrerParametresSauvegarde(bool automatique, int nombreConservees);

    DatabaseHelper& databaseHelper() { return m_db; }

private:
    using Entrees = QList<QPair<QString, QString>>;

    PermissionAuthorizer& authorizer();
    EnterpriseContextService& contexte();
    SynchronisationOutboxService& outbox();
    // Several keys in one transaction, in the given order, each with its own timestamp.
    void enregistrerTout(const Entrees& entrees);
    void ecrire(DatabaseExecutor& txn, const QString& cle, const QString& valeur, const QString& horodatage);
    void enqueueParametreSiMetier(DatabaseExecutor& txn, const QString& cle, const QString& valeur,
                                  const QString& horodatage);
    QHash<QString, QString> lirePlusieurs(const QStringList& cles);
    static QString texteDe(const QVariant& valeur);

    DatabaseHelper& m_db;
    PermissionAuthorizer* m_authorizer;
    EnterpriseContextService* m_contexte;
    std::unique_ptr<EnterpriseContextService> m_contextePropre;
    std::mutex m_outboxMutex;
    std::unique_ptr<SynchronisationOutboxService> m_outbox;
    ThemeModeNotifier m_theme;
    LanguageNotifier m_langue;
};

} // namespace zelvan
