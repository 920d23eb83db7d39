/*
 * Loads and saves the application's settings, kept as text under string keys and turned into typed
 * structures with a default for each absent key. Reads go through lire or lirePlusieurs; saves of
 * a settings group check parametres.modifier, then run ecrire in one transaction, which stores the
 * text and queues a synchronisation entry when the key is a business one. Language, window
 * geometry and legal consent are written straight to SettingsStore, with neither the permission
 * nor the queue. The shop identity differs: it is saved in the enterprise and establishment rows,
 * and its old keys serve only as a fallback when reading. m_theme and m_langue hold the current
 * choices and change only once the matching write has returned.
 */
#include "core/app_settings_service.h"

#include "core/argument_invalide_error.h"
#include "core/audit_writer.h"
#include "core/cles_parametres.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/liste_json_parametre.h"
#include "core/outbox_writer.h"
#include "core/permission_authorizer.h"
#include "core/settings_store.h"
#include "core/texte_saisi.h"
#include "core/zelvan_exception.h"

#include <QDateTime>
#include <QDebug>
#include <QRandomGenerator>
#include <nlohmann/json.hpp>

namespace zelvan {

namespace {
// The permission required by the saves below. The exceptions write data that a session without it
// must still be able to record: language, window geometry, legal consent and the device
// identifier.
const QString kModifier = QStringLiteral("parametres.modifier");
const QString& kIdentifiant = cles::identifiantAppareil;
const QString& kComptes = cles::comptesBancaires;

// The written form of a boolean. lireBool accepts exactly "true" as true, so the two must change
// together or stored switches would read back as false.
QString texteBool(bool valeur) {
    return valeur ? QStringLiteral("true") : QStringLiteral("false");
}

// The default applies only when the key is absent. A key stored with empty text returns that empty
// text, so a receipt message the user has cleared stays cleared instead of going back to the
// default.
QString valeurOu(const QHash<QString, QString>& lues, const QString& cle, const QString& defaut) {
    const auto it = lues.constFind(cle);
    return it == lues.constEnd() ? defaut : *it;
}

// Turns a missing hash entry into nullopt so that lireBool can tell "never stored", which gives
// the default, from "stored as something other than true", which gives false.
bool boolOu(const QHash<QString, QString>& lues, const QString& cle, bool defaut) {
    const auto it = lues.constFind(cle);
    return AppSettingsService::lireBool(it == lues.constEnd() ? std::nullopt : std::optional<QString>(*it),
                                        defaut);
}

// The load and save methods build their keys through the same helper, so a field name spelled
// differently on one side would silently load as its default. The name goes through QLatin1String
// and must stay plain ASCII.
QString ticketCle(const char* champ) {
    return QStringLiteral("ticket.") + QLatin1String(champ);
}
QString documentCle(const char* champ) {
    return QStringLiteral("documentVente.") + QLatin1String(champ);
}
QString paiementCle(const char* champ) {
    return QStringLiteral("paiement.") + QLatin1String(champ);
}
} // namespace

// Nothing is read from the database here: m_theme and m_langue reflect the stored choices only
// after chargerTheme and chargerLangue have run.
AppSettingsService::AppSettingsService(DatabaseHelper& databaseHelper,
                                       PermissionAuthorizer& permissionAuthorizer,
                                       EnterpriseContextService& contexte, OutboxWriter& outbox,
                                       AuditWriter& journal, Horloge& horloge)
    : m_db(databaseHelper), m_authorizer(permissionAuthorizer), m_contexte(contexte), m_outbox(outbox),
      m_journal(journal), m_horloge(horloge) {}

AppSettingsService::~AppSettingsService() = default;

const QStringList& AppSettingsService::clesMetier() {
    static const QStringList cles{
        QStringLiteral("boutique.nom"),       QStringLiteral("boutique.responsable"),
        QStringLiteral("boutique.telephone"), QStringLiteral("boutique.adresse"),
        QStringLiteral("boutique.email"),     QStringLiteral("boutique.numeroFiscal"),
        QStringLiteral("devise.code")};
    return cles;
}

std::optional<QString> AppSettingsService::lire(const QString& cle) {
    return SettingsStore::lire(*m_db.database(), cle);
}

QHash<QString, QString> AppSettingsService::lirePlusieurs(const QStringList& cles) {
    return SettingsStore::lirePlusieurs(*m_db.database(), cles);
}

// Converts any value to its stored text. The boolean test comes before the null test because a
// QVariant can have the bool type and still be null: it is then stored as "false", which is
// readable as a switch, rather than as empty text.
QString AppSettingsService::texteDe(const QVariant& valeur) {
    if (valeur.typeId() == QMetaType::Bool) {
        return texteBool(valeur.toBool());
    }
    if (valeur.isNull()) {
        return QString();
    }
    return valeur.toString();
}

// Stores the value and queues its synchronisation entry through the same executor, so both belong
// to the caller's transaction. Code that calls SettingsStore::ecrire directly skips the queue,
// even for a business key.
void AppSettingsService::ecrire(DatabaseExecutor& txn, const QString& cle, const QString& valeur,
                                const QString& horodatage) {
    SettingsStore::ecrire(txn, cle, valeur, horodatage);
    enqueueParametreSiMetier(txn, cle, valeur, horodatage);
}

void AppSettingsService::enqueueParametreSiMetier(DatabaseExecutor& txn, const QString& cle,
                                                  const QString& valeur, const QString& horodatage) {
    // Ordinary keys leave before the context is requested, which lets receipt or notification
    // settings be saved when no enterprise is active.
    if (!clesMetier().contains(cle)) {
        return;
    }
    // The context is read through the running transaction, not through a second database access.
    // When there is no active context this throws StateError, the case chargerBoutique catches;
    // here it is not caught, so it leaves the caller's transaction block as an exception.
    const EnterpriseContext actif = m_contexte.exigerAvecExecutor(txn);
    m_outbox.enqueue(cle, QStringLiteral("businessSetting"), actif.entrepriseId(), actif.etablissementId(),
                     txn, SyncOperation::Update,
                     QVariantMap{{QStringLiteral("cle"), cle},
                                 {QStringLiteral("valeur"), valeur},
                                 {QStringLiteral("dateModification"), horodatage}});
}

// Saves one value. The permission check and the conversion to text come before the transaction
// opens, so a refusal writes nothing.
void AppSettingsService::enregistrer(const QString& cle, const QVariant& valeur) {
    m_authorizer.exiger(kModifier);
    const QString texte = texteDe(valeur);
    m_db.database()->transaction(
        [&](DatabaseExecutor& txn) { ecrire(txn, cle, texte, DateIso::local(m_horloge.maintenant())); });
}

// The permission-checked entry to enregistrerTout for callers that already hold keys and texts.
// The values are stored as given, without the conversion texteDe does.
void AppSettingsService::enregistrerPlusieurs(const QList<QPair<QString, QString>>& entrees) {
    m_authorizer.exiger(kModifier);
    enregistrerTout(entrees);
}

// Writes the entries in list order within one transaction, so a group of related settings is not
// left half saved. It checks no permission itself: each caller must call exiger first.
void AppSettingsService::enregistrerTout(const Entrees& entrees) {
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        for (const auto& [cle, valeur] : entrees) {
            ecrire(txn, cle, valeur, DateIso::local(m_horloge.maintenant()));
        }
    });
}

// Only an absent value gives the default. Stored text is compared exactly, so "true" is true while
// "TRUE", "1" and empty text are all false, even for a switch whose default is true.
bool AppSettingsService::lireBool(const std::optional<QString>& valeur, bool defaut) {
    if (!valeur) {
        return defaut;
    }
    return *valeur == QStringLiteral("true");
}

// An absent or unknown value follows the system theme, so an unexpected stored text never prevents
// loading.
ThemeMode AppSettingsService::themeDepuisValeur(const std::optional<QString>& valeur) {
    if (valeur == QStringLiteral("clair")) {
        return ThemeMode::Light;
    }
    if (valeur == QStringLiteral("sombre")) {
        return ThemeMode::Dark;
    }
    return ThemeMode::System;
}

// Accepts "fr" and "en" only; anything else, including a missing value, becomes "fr". The fallback
// is not written back, which keeps choixLanguePremierLancementRequis able to see that no choice
// was made.
QString AppSettingsService::langueDepuisValeur(const std::optional<QString>& valeur) {
    if (valeur == QStringLiteral("fr") || valeur == QStringLiteral("en")) {
        return *valeur;
    }
    return QStringLiteral("fr");
}

void AppSettingsService::chargerTheme() {
    m_theme.setValue(themeDepuisValeur(lire(cles::theme)));
}

void AppSettingsService::chargerLangue() {
    m_langue.setValue(langueDepuisValeur(lire(cles::langue)));
}

// Stores the text as given, then maps it for the current session. If the permission check or the
// write throws, m_theme keeps its former value. An unknown text is stored too, and is shown as the
// system theme now and at the next load.
void AppSettingsService::enregistrerTheme(const QString& valeur) {
    enregistrer(cles::theme, valeur);
    m_theme.setValue(themeDepuisValeur(valeur));
}

// Unlike the theme, an unsupported language is rejected before anything is stored. The write goes
// directly to SettingsStore, so choosing a language needs no permission and works without an
// active enterprise.
void AppSettingsService::enregistrerLangue(const QString& code) {
    if (code != QStringLiteral("fr") && code != QStringLiteral("en")) {
        throw ArgumentInvalideError(QStringLiteral("Langue non supportée."), QStringLiteral("code"), code);
    }
    SettingsStore::ecrire(*m_db.database(), cles::langue, code, DateIso::local(m_horloge.maintenant()));
    m_langue.setValue(code);
}

// Returns nullopt for a missing or empty text, so callers handle a first start and an empty saved
// geometry in the same way.
std::optional<QByteArray> AppSettingsService::geometrieFenetre() {
    const std::optional<QString> texte = lire(cles::geometrieFenetre);
    if (!texte || texte->isEmpty()) {
        return std::nullopt;
    }
    return QByteArray::fromBase64(texte->toLatin1());
}

// The geometry is binary, so it is stored as Base64. That alphabet is pure ASCII, which makes the
// Latin-1 conversions here and in geometrieFenetre lossless.
void AppSettingsService::enregistrerGeometrieFenetre(const QByteArray& geometrie) {
    SettingsStore::ecrire(*m_db.database(), cles::geometrieFenetre, QString::fromLatin1(geometrie.toBase64()),
                          DateIso::local(m_horloge.maintenant()));
}

// Tests the raw stored value and not m_langue or langueDepuisValeur, because those already replace
// a missing choice with "fr" and would hide it.
bool AppSettingsService::choixLanguePremierLancementRequis() {
    return !lire(cles::langue).has_value();
}

// Both accepted versions must equal the current one. An absent key compares unequal to any text,
// and a change of the current version makes an earlier consent insufficient, so the user is asked
// again.
bool AppSettingsService::consentementJuridiqueActuelAccepte() {
    const QString actuelle = versionJuridiqueActuelle();
    return lire(cles::versionEula) == actuelle && lire(cles::versionConfidentialite) == actuelle;
}

// Records both versions and the moment in one transaction, so one document cannot be marked
// accepted without the other. The moment is taken once, in UTC, and serves both as the value of
// legal.accepted_at and as the timestamp of the three writes.
void AppSettingsService::enregistrerConsentementJuridique() {
    const QString moment = DateIso::utc(m_horloge.maintenant());
    const QString version = versionJuridiqueActuelle();
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        SettingsStore::ecrire(txn, cles::versionEula, version, moment);
        SettingsStore::ecrire(txn, cles::versionConfidentialite, version, moment);
        SettingsStore::ecrire(txn, QStringLiteral("legal.accepted_at"), moment, moment);
    });
}

QString AppSettingsService::identifiantAppareil() {
    // Every device needs its identifier, whoever signs in first (a till used only by
    // cashiers included), so its creation asks no permission. Reading and creating in one
    // transaction makes concurrent first requests return the same stored identifier.
    return m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const auto stocke = SettingsStore::lire(txn, kIdentifiant);
        // An empty stored identifier counts as missing and is replaced. A non-empty one is
        // returned unchanged, so the identifier stays stable once created.
        if (stocke && !stocke->isEmpty()) {
            return *stocke;
        }
        const qint64 millisecondes = m_horloge.maintenant().toMSecsSinceEpoch();
        // The upper bound is excluded, so the draw lies between 0 and 2147483646. It separates
        // devices that create their identifier in the same millisecond.
        const quint32 aleatoire = QRandomGenerator::system()->bounded(2147483647u);
        // Both numbers are written in base 36 to keep the identifier short. For example,
        // 1700000000000 milliseconds gives LOYW3V28 and a draw of 36 gives 10, so the result is
        // ZELVAN-LOYW3V28-10. The parts are not padded, so the length varies.
        const QString identifiant = QStringLiteral("ZELVAN-") + QString::number(millisecondes, 36).toUpper() +
                                    QLatin1Char('-') + QString::number(aleatoire, 36).toUpper();
        ecrire(txn, kIdentifiant, identifiant, DateIso::local(m_horloge.maintenant()));
        return identifiant;
    });
}

// FCFA applies only while devise.code has never been stored; a stored empty text is returned as it
// is.
QString AppSettingsService::chargerDevise() {
    return lire(QStringLiteral("devise.code")).value_or(QStringLiteral("FCFA"));
}

// The former currency must be read before the save, since afterwards only the new one is left to
// put in the journal. The journal entry comes after enregistrer returns, so a refused or failed
// change is not recorded as done. devise.code is a business key, so the save also queues a
// synchronisation entry and needs an active enterprise.
void AppSettingsService::enregistrerDevise(const QString& code) {
    const QString ancienne = chargerDevise();
    enregistrer(QStringLiteral("devise.code"), code);
    // The currency changes every amount shown and printed: administrators must see who changed it.
    m_journal.enregistrerSilencieusement(
        QStringLiteral("modification"), QStringLiteral("Modification de la devise : ") + code,
        QStringLiteral("parametres"),
        {QStringLiteral("parametre"), std::nullopt, QVariantMap{{QStringLiteral("devise.code"), ancienne}},
         QVariantMap{{QStringLiteral("devise.code"), code}}});
}

// Uses either the active enterprise and establishment or the old shop keys, never a mixture: the
// first branch returns before the keys are read.
BoutiqueSettings AppSettingsService::chargerBoutique() {
    BoutiqueSettings boutique;
    std::optional<EnterpriseContext> actif;
    try {
        const auto connexion = m_db.database();
        actif = m_contexte.exigerAvecExecutor(*connexion);
    } catch (const StateError&) {
        // Only StateError, meaning no active context, leads to the old keys. Other exceptions pass
        // through, so a different failure is not mistaken for a shop without an enterprise.
        actif.reset();
    }
    if (actif) {
        const auto& en = actif->entreprise;
        const auto& et = actif->etablissement;
        // Takes the establishment's own contact detail unless it is blank. For example, an
        // establishment e-mail of two spaces gives the enterprise's e-mail, while a filled one is
        // returned untrimmed. The person in charge has no such fallback.
        const auto ouEntreprise = [](const QString& propre, const QString& entreprise) {
            return propre.trimmed().isEmpty() ? entreprise : propre;
        };
        boutique.nomCommercial = en.nomCommercial;
        boutique.raisonSociale = en.raisonSociale;
        boutique.nomEtablissement = et.nom;
        boutique.responsable = et.responsable;
        boutique.telephone = ouEntreprise(et.telephone, en.telephone);
        boutique.adresse = ouEntreprise(et.adresse, en.adresse);
        boutique.email = ouEntreprise(et.email, en.email);
        boutique.niu = en.niu;
        boutique.rccm = en.rccm;
        boutique.logoPath = en.logoPath;
        return boutique;
    }
    // The old keys have no counterpart for raisonSociale, nomEtablissement and rccm, which stay
    // empty in this branch; boutique.numeroFiscal supplies niu.
    const auto lues =
        lirePlusieurs({QStringLiteral("boutique.nom"), QStringLiteral("boutique.responsable"),
                       QStringLiteral("boutique.telephone"), QStringLiteral("boutique.adresse"),
                       QStringLiteral("boutique.email"), QStringLiteral("boutique.numeroFiscal"),
                       QStringLiteral("boutique.logoPath")});
    boutique.nomCommercial =
        valeurOu(lues, QStringLiteral("boutique.nom"), QStringLiteral("ZelVan Rozududu"));
    boutique.responsable = valeurOu(lues, QStringLiteral("boutique.responsable"), {});
    boutique.telephone = valeurOu(lues, QStringLiteral("boutique.telephone"), {});
    boutique.adresse = valeurOu(lues, QStringLiteral("boutique.adresse"), {});
    boutique.email = valeurOu(lues, QStringLiteral("boutique.email"), {});
    boutique.niu = valeurOu(lues, QStringLiteral("boutique.numeroFiscal"), {});
    boutique.logoPath = valeurOu(lues, QStringLiteral("boutique.logoPath"), {});
    return boutique;
}

namespace {
// The shop's identity as every typed text is stored: it heads every receipt and document.
BoutiqueSettings boutiqueNettoyee(const BoutiqueSettings& saisie) {
    using G = TexteSaisi::Genre;
    // Starting from a copy lets logoPath through unchanged: it is a path, not a typed text, and no
    // rule is applied to it. A new typed field must get its own line below, otherwise it would be
    // stored as entered.
    BoutiqueSettings b = saisie;
    b.nomCommercial = TexteSaisi::exiger(saisie.nomCommercial, G::Nom, QStringLiteral("Le nom commercial"));
    b.raisonSociale = TexteSaisi::exiger(saisie.raisonSociale, G::Nom, QStringLiteral("La raison sociale"));
    b.nomEtablissement =
        TexteSaisi::exiger(saisie.nomEtablissement, G::Nom, QStringLiteral("Le nom de l’établissement"));
    b.responsable = TexteSaisi::exiger(saisie.responsable, G::Nom, QStringLiteral("Le responsable"));
    b.telephone = TexteSaisi::exiger(saisie.telephone, G::Reference, QStringLiteral("Le téléphone"));
    b.adresse = TexteSaisi::exiger(saisie.adresse, G::Note, QStringLiteral("L’adresse"));
    b.email = TexteSaisi::exiger(saisie.email, G::Nom, QStringLiteral("L’e-mail"));
    b.niu = TexteSaisi::exiger(saisie.niu, G::Reference, QStringLiteral("Le NIU"));
    b.rccm = TexteSaisi::exiger(saisie.rccm, G::Reference, QStringLiteral("Le RCCM"));
    return b;
}
} // namespace

// Saves the identity to the enterprise row and the establishment row together, queues both for
// synchronisation, then writes the journal and reloads the context. Permission and text checks
// come first, so rejected input never opens the transaction. The old shop keys are not updated.
void AppSettingsService::enregistrerBoutique(const BoutiqueSettings& saisie) {
    m_authorizer.exiger(kModifier);
    const BoutiqueSettings boutique = boutiqueNettoyee(saisie);
    const qint64 entrepriseId = m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const EnterpriseContext actif = m_contexte.exigerAvecExecutor(txn);
        const QString horodatage = DateIso::local(m_horloge.maintenant());
        // The three names fill each other in, and the order matters. With only the legal name
        // "Alpha SA" typed, raison is "Alpha SA", commercial takes it from raison, and
        // nomEtablissement takes it from commercial. With only the trade name typed, raison takes
        // that name first and the establishment then follows.
        const QString raison = boutique.raisonSociale.trimmed().isEmpty() ? boutique.nomCommercial.trimmed()
                                                                          : boutique.raisonSociale.trimmed();
        const QString commercial =
            boutique.nomCommercial.trimmed().isEmpty() ? raison : boutique.nomCommercial.trimmed();
        const QString nomEtablissement =
            boutique.nomEtablissement.trimmed().isEmpty() ? commercial : boutique.nomEtablissement.trimmed();

        const int entreprises = txn.update(QStringLiteral("entreprises"),
                                           {{QStringLiteral("raisonSociale"), raison},
                                            {QStringLiteral("nomCommercial"), commercial},
                                            {QStringLiteral("niu"), boutique.niu.trimmed()},
                                            {QStringLiteral("rccm"), boutique.rccm.trimmed()},
                                            {QStringLiteral("telephone"), boutique.telephone.trimmed()},
                                            {QStringLiteral("email"), boutique.email.trimmed()},
                                            {QStringLiteral("adresse"), boutique.adresse.trimmed()},
                                            {QStringLiteral("logoPath"), boutique.logoPath},
                                            {QStringLiteral("dateModification"), horodatage}},
                                           QStringLiteral("id = ?"), {actif.entrepriseId()});
        // The same telephone, e-mail and address go to both rows, so after this save a filled
        // contact detail no longer depends on the enterprise fallback in chargerBoutique. The
        // condition on entrepriseId ensures that the establishment changed belongs to the active
        // enterprise.
        const int etablissements = txn.update(
            QStringLiteral("etablissements"),
            {{QStringLiteral("nom"), nomEtablissement},
             {QStringLiteral("responsable"), boutique.responsable.trimmed()},
             {QStringLiteral("telephone"), boutique.telephone.trimmed()},
             {QStringLiteral("email"), boutique.email.trimmed()},
             {QStringLiteral("adresse"), boutique.adresse.trimmed()},
             {QStringLiteral("dateModification"), horodatage}},
            QStringLiteral("id = ? AND entrepriseId = ?"), {actif.etablissementId(), actif.entrepriseId()});
        // Each update must touch exactly one row. If either finds none, the exception leaves the
        // transaction block before anything is queued, so an identity that is gone is not
        // announced as changed.
        if (entreprises != 1 || etablissements != 1) {
            throw StateError(QStringLiteral("Identité commerciale active introuvable."));
        }
        // Both rows are read back after the updates so that the queued entries carry the full
        // stored rows, including columns this form does not set, such as uuid, which also
        // identifies the entry.
        const auto ligneEntreprise = txn.firstRow(
            QStringLiteral("SELECT * FROM entreprises WHERE id = ? LIMIT 1"), {actif.entrepriseId()});
        // The join adds the enterprise's uuid to the establishment's data, so the queued entry
        // names its enterprise by uuid as well as by the local entrepriseId.
        const auto ligneEtablissement = txn.firstRow(
            QStringLiteral("SELECT e.*, en.uuid AS entrepriseUuid FROM etablissements e "
                           "JOIN entreprises en ON en.id = e.entrepriseId WHERE e.id = ? LIMIT 1"),
            {actif.etablissementId()});
        if (!ligneEntreprise || !ligneEtablissement) {
            throw StateError(QStringLiteral("Identité commerciale active introuvable."));
        }
        m_outbox.enqueue(ligneEntreprise->value(QStringLiteral("uuid")).toString(),
                         QStringLiteral("enterprise"), actif.entrepriseId(), actif.etablissementId(), txn,
                         SyncOperation::Update, *ligneEntreprise);
        m_outbox.enqueue(ligneEtablissement->value(QStringLiteral("uuid")).toString(),
                         QStringLiteral("establishment"), actif.entrepriseId(), actif.etablissementId(), txn,
                         SyncOperation::Update, *ligneEtablissement);
        // The id is passed out of the transaction because the journal entry, written after it,
        // needs to name the enterprise concerned.
        return actif.entrepriseId();
    });
    // The shop identity lives in the enterprise row: it is an enterprise edit like any other.
    m_journal.enregistrerSilencieusement(
        QStringLiteral("modification"),
        QStringLiteral("Modification de l’identité de la boutique ") + boutique.nomCommercial.trimmed(),
        QStringLiteral("entreprises"),
        {QStringLiteral("entreprise"), entrepriseId, std::nullopt, std::nullopt});
    // Comes last, once the transaction has returned, so that the shared context is loaded from the
    // updated rows rather than the former ones.
    m_contexte.charger();
}

// The defaults come from a default-constructed TicketSettings, so they are defined only in the
// structure. A field must appear both in the list of keys read and in the assignments: a key left
// out of the list looks absent and always gives its default.
TicketSettings AppSettingsService::chargerTicket() {
    const TicketSettings d;
    const auto lues =
        lirePlusieurs({ticketCle("remerciement"), ticketCle("afficherLogo"), ticketCle("afficherTelephone"),
                       ticketCle("afficherAdresse"), ticketCle("afficherVendeur"), ticketCle("texteBas")});
    TicketSettings t;
    t.remerciement = valeurOu(lues, ticketCle("remerciement"), d.remerciement);
    t.afficherLogo = boolOu(lues, ticketCle("afficherLogo"), d.afficherLogo);
    t.afficherTelephone = boolOu(lues, ticketCle("afficherTelephone"), d.afficherTelephone);
    t.afficherAdresse = boolOu(lues, ticketCle("afficherAdresse"), d.afficherAdresse);
    t.afficherVendeur = boolOu(lues, ticketCle("afficherVendeur"), d.afficherVendeur);
    t.texteBas = valeurOu(lues, ticketCle("texteBas"), d.texteBas);
    return t;
}

// Writes every field, including those still at their default. From then on the stored values
// apply, and a later change of a default in TicketSettings has no effect on this installation.
void AppSettingsService::enregistrerTicket(const TicketSettings& t) {
    m_authorizer.exiger(kModifier);
    enregistrerTout({{ticketCle("remerciement"), t.remerciement},
                     {ticketCle("afficherLogo"), texteBool(t.afficherLogo)},
                     {ticketCle("afficherTelephone"), texteBool(t.afficherTelephone)},
                     {ticketCle("afficherAdresse"), texteBool(t.afficherAdresse)},
                     {ticketCle("afficherVendeur"), texteBool(t.afficherVendeur)},
                     {ticketCle("texteBas"), t.texteBas}});
}

// Follows the same pattern as chargerTicket: one grouped read, then one default per absent key. A
// stored set that lacks a newer option therefore loads normally, with that option at its default.
DocumentVenteSettings AppSettingsService::chargerDocumentVente() {
    const DocumentVenteSettings d;
    const auto lues = lirePlusieurs(
        {documentCle("formatImpression"), documentCle("afficherLogo"), documentCle("afficherQrCode"),
         documentCle("afficherPrixUnitaire"), documentCle("afficherModePaiement"),
         documentCle("afficherCoordonnees"), documentCle("afficherClient"), documentCle("afficherVendeur"),
         documentCle("afficherTelephoneClient"), documentCle("afficherSignatureZelvan"),
         documentCle("messagePied"), documentCle("utiliserThermiqueParDefaut"),
         documentCle("impressionRapideApresVente")});
    DocumentVenteSettings s;
    s.formatImpression = valeurOu(lues, documentCle("formatImpression"), d.formatImpression);
    s.afficherLogo = boolOu(lues, documentCle("afficherLogo"), d.afficherLogo);
    s.afficherQrCode = boolOu(lues, documentCle("afficherQrCode"), d.afficherQrCode);
    s.afficherPrixUnitaire = boolOu(lues, documentCle("afficherPrixUnitaire"), d.afficherPrixUnitaire);
    s.afficherModePaiement = boolOu(lues, documentCle("afficherModePaiement"), d.afficherModePaiement);
    s.afficherCoordonnees = boolOu(lues, documentCle("afficherCoordonnees"), d.afficherCoordonnees);
    s.afficherClient = boolOu(lues, documentCle("afficherClient"), d.afficherClient);
    s.afficherVendeur = boolOu(lues, documentCle("afficherVendeur"), d.afficherVendeur);
    s.afficherTelephoneClient =
        boolOu(lues, documentCle("afficherTelephoneClient"), d.afficherTelephoneClient);
    s.afficherSignatureZelvan =
        boolOu(lues, documentCle("afficherSignatureZelvan"), d.afficherSignatureZelvan);
    s.messagePied = valeurOu(lues, documentCle("messagePied"), d.messagePied);
    s.utiliserThermiqueParDefaut =
        boolOu(lues, documentCle("utiliserThermiqueParDefaut"), d.utiliserThermiqueParDefaut);
    s.impressionRapideApresVente =
        boolOu(lues, documentCle("impressionRapideApresVente"), d.impressionRapideApresVente);
    return s;
}

// The order of the entries has no effect on loading, which finds each value by its key. What
// matters is that each field of the structure is present, since one left out would return to its
// former stored value at the next load.
void AppSettingsService::enregistrerDocumentVente(const DocumentVenteSettings& s) {
    m_authorizer.exiger(kModifier);
    enregistrerTout({{documentCle("formatImpression"), s.formatImpression},
                     {documentCle("afficherLogo"), texteBool(s.afficherLogo)},
                     {documentCle("afficherQrCode"), texteBool(s.afficherQrCode)},
                     {documentCle("afficherPrixUnitaire"), texteBool(s.afficherPrixUnitaire)},
                     {documentCle("afficherModePaiement"), texteBool(s.afficherModePaiement)},
                     {documentCle("messagePied"), s.messagePied},
                     {documentCle("utiliserThermiqueParDefaut"), texteBool(s.utiliserThermiqueParDefaut)},
                     {documentCle("impressionRapideApresVente"), texteBool(s.impressionRapideApresVente)},
                     {documentCle("afficherVendeur"), texteBool(s.afficherVendeur)},
                     {documentCle("afficherTelephoneClient"), texteBool(s.afficherTelephoneClient)},
                     {documentCle("afficherSignatureZelvan"), texteBool(s.afficherSignatureZelvan)},
                     {documentCle("afficherCoordonnees"), texteBool(s.afficherCoordonnees)},
                     {documentCle("afficherClient"), texteBool(s.afficherClient)}});
}

NotificationSettings AppSettingsService::chargerNotifications() {
    const NotificationSettings d;
    const QString stock = QStringLiteral("notifications.stockFaible");
    const QString seuil = QStringLiteral("notifications.seuilStockFaible");
    const QString internes = QStringLiteral("notifications.internes");
    const auto lues = lirePlusieurs({stock, seuil, internes});
    NotificationSettings n;
    n.stockFaible = boolOu(lues, stock, d.stockFaible);
    n.internes = boolOu(lues, internes, d.internes);
    bool ok = false;
    // A missing key gives empty text, which toInt rejects just as it rejects "abc"; both lead to
    // the default threshold of 5. Any whole number is accepted, so "12" gives 12 and "0" gives 0.
    const int lu = valeurOu(lues, seuil, {}).toInt(&ok);
    n.seuilStockFaible = ok ? lu : d.seuilStockFaible;
    return n;
}

void AppSettingsService::enregistrerNotifications(const NotificationSettings& n) {
    m_authorizer.exiger(kModifier);
    enregistrerTout({{QStringLiteral("notifications.stockFaible"), texteBool(n.stockFaible)},
                     {QStringLiteral("notifications.seuilStockFaible"), QString::number(n.seuilStockFaible)},
                     {QStringLiteral("notifications.internes"), texteBool(n.internes)}});
}

// Reads the mobile accounts, the JSON list of bank accounts and the older single-bank keys in one
// call. The older keys are used only if the list yields no account. Nothing is written: a
// converted old account enters the list only at the next save.
PaiementsElectroniquesSettings AppSettingsService::chargerPaiementsElectroniques() {
    const QStringList mobiles{paiementCle("mtnActif"),           paiementCle("mtnNomCompte"),
                              paiementCle("mtnNumero"),          paiementCle("mtnCodeMarchand"),
                              paiementCle("mtnQrImagePath"),     paiementCle("orangeActif"),
                              paiementCle("orangeNomCompte"),    paiementCle("orangeNumero"),
                              paiementCle("orangeCodeMarchand"), paiementCle("orangeQrImagePath")};
    const QStringList anciennes{paiementCle("banqueActive"),    paiementCle("banqueNom"),
                                paiementCle("banqueTitulaire"), paiementCle("banqueNumeroCompte"),
                                paiementCle("banqueIban"),      paiementCle("banqueSwift")};
    const auto lues = lirePlusieurs(mobiles + QStringList{kComptes} + anciennes);

    PaiementsElectroniquesSettings p;
    p.mtnActif = boolOu(lues, paiementCle("mtnActif"), false);
    p.mtnNomCompte = valeurOu(lues, paiementCle("mtnNomCompte"), {});
    p.mtnNumero = valeurOu(lues, paiementCle("mtnNumero"), {});
    p.mtnCodeMarchand = valeurOu(lues, paiementCle("mtnCodeMarchand"), {});
    p.mtnQrImagePath = valeurOu(lues, paiementCle("mtnQrImagePath"), {});
    p.orangeActif = boolOu(lues, paiementCle("orangeActif"), false);
    p.orangeNomCompte = valeurOu(lues, paiementCle("orangeNomCompte"), {});
    p.orangeNumero = valeurOu(lues, paiementCle("orangeNumero"), {});
    p.orangeCodeMarchand = valeurOu(lues, paiementCle("orangeCodeMarchand"), {});
    p.orangeQrImagePath = valeurOu(lues, paiementCle("orangeQrImagePath"), {});

    const QString comptes = valeurOu(lues, kComptes, {});
    // valeurOu would make an absent key look like an empty text, so the presence is tested
    // separately: nullopt tells the parser that no list was ever stored.
    const auto lecture = ListeJsonParametre::analyser(
        lues.contains(kComptes) ? std::optional<QString>(comptes) : std::nullopt);
    if (lecture.illisible()) {
        qWarning().noquote() << "[AppSettings] comptes bancaires illisibles : texte gardé tel quel";
        p.comptesBancairesIllisibles = lecture.texte;
    }
    // A damaged account is left out on its own: the accounts after it stay in the list, so
    // that the next save cannot erase them.
    p.comptesBancaires =
        ListeJsonParametre::entrees<CompteBancaire>(lecture, [](const nlohmann::ordered_json& objet) {
            return std::optional(CompteBancaire::fromJson(objet));
        });
    // An installation that only has the single-bank keys still shows its account. A name or a
    // number is enough to build one; with both blank the list stays empty.
    if (p.comptesBancaires.isEmpty()) {
        const QString nom = valeurOu(lues, paiementCle("banqueNom"), {});
        const QString numero = valeurOu(lues, paiementCle("banqueNumeroCompte"), {});
        if (!nom.trimmed().isEmpty() || !numero.trimmed().isEmpty()) {
            CompteBancaire ancien;
            // A fixed id makes repeated loads before the first save return the same account under
            // the same id.
            ancien.id = QStringLiteral("legacy-bank-1");
            ancien.nomBanque = nom;
            ancien.titulaire = valeurOu(lues, paiementCle("banqueTitulaire"), {});
            ancien.numeroCompte = numero;
            ancien.iban = valeurOu(lues, paiementCle("banqueIban"), {});
            ancien.swift = valeurOu(lues, paiementCle("banqueSwift"), {});
            ancien.actif = boolOu(lues, paiementCle("banqueActive"), false);
            // As the only account it is marked default, but compteBancaireParDefaut still passes
            // over it when banqueActive is not true.
            ancien.parDefaut = true;
            p.comptesBancaires << ancien;
        }
    }
    return p;
}

// Saves the mobile accounts, and the bank accounts in two forms: the full JSON list, and the
// default account copied to the single-bank keys. The list and those keys are written or skipped
// together, so that they keep describing the same accounts.
void AppSettingsService::enregistrerPaiementsElectroniques(const PaiementsElectroniquesSettings& p) {
    m_authorizer.exiger(kModifier);
    nlohmann::ordered_json tableau = nlohmann::ordered_json::array();
    for (const auto& compte : p.comptesBancaires) {
        tableau.push_back(compte.toJson());
    }
    const auto defaut = p.compteBancaireParDefaut();
    // Reads one text field of the default account through a member pointer, or gives empty text
    // when no account is active. Those empty texts matter: once the list is saved empty, they
    // clear banqueNom and banqueNumeroCompte, so chargerPaiementsElectroniques does not bring a
    // deleted account back from the old keys.
    const auto champ = [&](QString CompteBancaire::*membre) {
        return defaut ? (*defaut).*membre : QString();
    };
    const Entrees mobiles{{paiementCle("mtnActif"), texteBool(p.mtnActif)},
                          {paiementCle("mtnNomCompte"), p.mtnNomCompte},
                          {paiementCle("mtnNumero"), p.mtnNumero},
                          {paiementCle("mtnCodeMarchand"), p.mtnCodeMarchand},
                          {paiementCle("mtnQrImagePath"), p.mtnQrImagePath},
                          {paiementCle("orangeActif"), texteBool(p.orangeActif)},
                          {paiementCle("orangeNomCompte"), p.orangeNomCompte},
                          {paiementCle("orangeNumero"), p.orangeNumero},
                          {paiementCle("orangeCodeMarchand"), p.orangeCodeMarchand},
                          {paiementCle("orangeQrImagePath"), p.orangeQrImagePath}};
    const Entrees comptes{{kComptes, QString::fromStdString(tableau.dump())},
                          {paiementCle("banqueActive"), texteBool(defaut && defaut->actif)},
                          {paiementCle("banqueNom"), champ(&CompteBancaire::nomBanque)},
                          {paiementCle("banqueTitulaire"), champ(&CompteBancaire::titulaire)},
                          {paiementCle("banqueNumeroCompte"), champ(&CompteBancaire::numeroCompte)},
                          {paiementCle("banqueIban"), champ(&CompteBancaire::iban)},
                          {paiementCle("banqueSwift"), champ(&CompteBancaire::swift)}};
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const QString horodatage = DateIso::local(m_horloge.maintenant());
        for (const auto& [cle, valeur] : mobiles) {
            ecrire(txn, cle, valeur, horodatage);
        }
        // Read in the same transaction: an unreadable stored list is never written over.
        const auto lecture = ListeJsonParametre::analyser(SettingsStore::lire(txn, kComptes));
        // The decision rests on the text stored now, not on comptesBancairesIllisibles in p, which
        // dates from an earlier load. The return leaves only the transaction block: the mobile
        // entries already written are kept, while the list and the single-bank keys stay as they
        // were.
        if (lecture.illisible()) {
            return;
        }
        for (const auto& [cle, valeur] : comptes) {
            ecrire(txn, cle, valeur, horodatage);
        }
    });
}

// The deliberate way out when the stored list is unreadable, since an ordinary save leaves it
// alone. The permission is checked here, before the list helper is given this service and the key
// to work on.
bool AppSettingsService::repartirComptesBancairesDeListeVide() {
    m_authorizer.exiger(kModifier);
    return ListeJsonParametre(*this,
                              QStringLiteral("La liste des comptes bancaires enregistrée est illisible ; "
                                             "elle n’a pas été modifiée."))
        .repartirDeListeVide(kComptes);
}

// Automatic backup counts as on until a choice is stored.
bool AppSettingsService::sauvegardeAutomatiqueActivee() {
    return lireBool(lire(QStringLiteral("sauvegarde.automatique")), true);
}

// Accepts only 3, 5, 7 or 10. A missing key, a text that is not a number, or another number such
// as "4" gives 7, so callers always get one of the four values.
int AppSettingsService::nombreSauvegardesConservees() {
    bool ok = false;
    const int valeur = lire(QStringLiteral("sauvegarde.conservation")).value_or(QString()).toInt(&ok);
    if (ok && (valeur == 3 || valeur == 5 || valeur == 7 || valeur == 10)) {
        return valeur;
    }
    return 7;
}

// Stores both choices in one transaction. The number is written as given and filtered only on
// reading: saving 4 stores "4", and nombreSauvegardesConservees then returns 7.
void AppSettingsService::enregistrerParametresSauvegarde(bool automatique, int nombreConservees) {
    m_authorizer.exiger(kModifier);
    enregistrerTout({{QStringLiteral("sauvegarde.automatique"), texteBool(automatique)},
                     {QStringLiteral("sauvegarde.conservation"), QString::number(nombreConservees)}});
}

} // namespace zelvan
