#pragma once

#include "core/app_settings.h"
#include "core/language_notifier.h"
#include "core/theme_mode_notifier.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <mutex>
#include <optional>

namespace zelvan {

class AuditWriter;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class OutboxWriter;
class PermissionAuthorizer;

// The settings kept as text under text keys in `parametres`, with the theme and language
// notifiers that the root view follows, one loader and one saver per settings group, and
// the device identifier. A write of one of the seven business keys is also queued for
// synchronisation as "businessSetting" in the same transaction.
class AppSettingsService {
public:
    AppSettingsService(DatabaseHelper& databaseHelper, PermissionAuthorizer& permissionAuthorizer,
                       EnterpriseContextService& contexte, OutboxWriter& outbox, AuditWriter& journal,
                       Horloge& horloge);
    ~AppSettingsService();

    static const QStringList& clesMetier();

    // The stored text of the key, unchanged, or nothing when the key has no row.
    std::optional<QString> lire(const QString& cle);
    // Requires "parametres.modifier"; stores the text form of the value.
    void enregistrer(const QString& cle, const QVariant& valeur);
    // Requires "parametres.modifier" once, then writes every key, in order, in one
    // transaction: a refusal or a failure of any write leaves every key as it was.
    void enregistrerPlusieurs(const QList<QPair<QString, QString>>& entrees);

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

    // The main window's geometry as `QWidget::saveGeometry` wrote it at the last exit, or
    // nothing the first time. A preference of this computer, not of the business: stored
    // without a permission check, since the window closes whoever is signed in or not.
    std::optional<QByteArray> geometrieFenetre();
    void enregistrerGeometrieFenetre(const QByteArray& geometrie);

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
    // While the stored account list is unreadable, the seven account keys are left as they
    // are and only the ten mobile-money keys are written.
    void enregistrerPaiementsElectroniques(const PaiementsElectroniquesSettings& paiements);
    // The way out of an unreadable account list: its text is kept under
    // "paiement.comptesBancaires.illisible" and an empty list stored, in one transaction.
    // False when the stored list is readable (nothing done).
    bool repartirComptesBancairesDeListeVide();
    bool sauvegardeAutomatiqueActivee();
    int nombreSauvegardesConservees();
    void enregistrerParametresSauvegarde(bool automatique, int nombreConservees);

    DatabaseHelper& databaseHelper() { return m_db; }

private:
    using Entrees = QList<QPair<QString, QString>>;

    // Several keys in one transaction, in the given order, each with its own timestamp.
    void enregistrerTout(const Entrees& entrees);
    void ecrire(DatabaseExecutor& txn, const QString& cle, const QString& valeur, const QString& horodatage);
    void enqueueParametreSiMetier(DatabaseExecutor& txn, const QString& cle, const QString& valeur,
                                  const QString& horodatage);
    QHash<QString, QString> lirePlusieurs(const QStringList& cles);
    static QString texteDe(const QVariant& valeur);

    DatabaseHelper& m_db;
    PermissionAuthorizer& m_authorizer;
    EnterpriseContextService& m_contexte;
    OutboxWriter& m_outbox;
    AuditWriter& m_journal;
    Horloge& m_horloge;
    ThemeModeNotifier m_theme;
    LanguageNotifier m_langue;
};

} // namespace zelvan
