/*
 * Turns application events into rows of `journal_audit` and reads them back, whole or page by
 * page. Both writers build their row through `valeursEntree`, which takes the account from the
 * signed-in session, cleans the value maps with `nettoyer` and encodes them as JSON text. Both
 * readings go through `lire`, which requires the permission, confines the query to the active
 * enterprise and establishment and fixes the order; `fromMap` then decodes the rows. The JSON
 * helpers at the top serve both directions.
 */
#include "security/journal_audit_service.h"

#include "core/database_exception.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/valeur_ligne.h"
#include "security/security_context_service.h"

#include <QDebug>
#include <QRegularExpression>
#include <cmath>
#include <nlohmann/json.hpp>

namespace zelvan {

using Json = nlohmann::ordered_json;

namespace {

// Declared ahead because it and `mapVersJson` call each other on nested maps.
Json versJson(const QVariant& valeur);

// Cleans only the nested maps, through `versJson`; the top level is written as given, which is why
// `valeursEntree` calls `nettoyer` before `encoder`. Keys come out in the sorted order of
// QVariantMap, which `ordered_json` keeps, so equal maps give equal text.
Json mapVersJson(const QVariantMap& map) {
    Json objet = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        objet[it.key().toStdString()] = versJson(it.value());
    }
    return objet;
}

// Values of a cleaned map: dates become text, sequences arrays, nested maps are cleaned
// in their turn, anything unknown its text form.
Json versJson(const QVariant& valeur) {
    if (!valeur.isValid() || valeur.isNull()) {
        return nullptr;
    }
    switch (valeur.typeId()) {
    case QMetaType::Bool:
        return valeur.toBool();
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return valeur.toLongLong();
    // Unsigned types have their own branch because a value above the signed 64-bit maximum would
    // turn negative through `toLongLong`.
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return valeur.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = valeur.toDouble();
        // JSON has no NaN or infinity, and the library would silently write null for them. The
        // exception leaves `valeursEntree`, so the silent writer drops the entire entry while the
        // transactional one passes the error to its caller.
        if (!std::isfinite(d)) {
            throw ArgumentError(QStringLiteral("Valeur numérique non représentable en JSON."));
        }
        return d;
    }
    case QMetaType::QString:
        return valeur.toString().toStdString();
    case QMetaType::QDateTime:
        return DateIso::local(valeur.toDateTime()).toStdString();
    case QMetaType::QDate:
        return DateIso::date(valeur.toDate()).toStdString();
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        Json liste = Json::array();
        for (const auto& element : valeur.toList()) {
            liste.push_back(versJson(element));
        }
        return liste;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // A nested map with nothing left after cleaning becomes null, not an empty object.
        const auto nettoye = JournalAuditService::nettoyer(valeur.toMap());
        return nettoye ? mapVersJson(*nettoye) : Json(nullptr);
    }
    default:
        // A type that Qt cannot convert to text ends up as an empty string here.
        return valeur.toString().toStdString();
    }
}

// The original types are not restored: what was written as a date comes back as text, and integers
// of whatever width come back as 64-bit signed ones.
QVariant depuisJson(const Json& valeur) {
    if (valeur.is_null()) {
        return {};
    }
    if (valeur.is_boolean()) {
        return valeur.get<bool>();
    }
    // Must stay ahead of `is_number`, which is true for integers as well: 42 comes back as an
    // integer, 42.5 as a double.
    if (valeur.is_number_integer()) {
        return static_cast<qlonglong>(valeur.get<std::int64_t>());
    }
    if (valeur.is_number()) {
        return valeur.get<double>();
    }
    if (valeur.is_string()) {
        return QString::fromStdString(valeur.get<std::string>());
    }
    if (valeur.is_array()) {
        QVariantList liste;
        for (const auto& element : valeur) {
            liste << depuisJson(element);
        }
        return liste;
    }
    // Parsed text leaves only an object at this point, and `key()` is valid only on the iterators
    // of an object.
    QVariantMap map;
    for (auto it = valeur.begin(); it != valeur.end(); ++it) {
        map.insert(QString::fromStdString(it.key()), depuisJson(it.value()));
    }
    return map;
}

// Only a non-empty text that decodes to an object is kept; text that is not JSON at all
// is a damaged row.
std::optional<QVariantMap> decoder(const QVariantMap& ligne, const QString& cle) {
    const auto texte = ValeurLigne::texteOptionnel(ligne, cle);
    if (!texte || texte->isEmpty()) {
        return std::nullopt;
    }
    Json valeur;
    try {
        valeur = Json::parse(texte->toStdString());
    } catch (const Json::exception&) {
        // The column name in the message tells which of the two value maps is damaged. Neither
        // `consulter` nor `consulterPage` catches this, so one such row fails the whole reading.
        throw DatabaseException(QStringLiteral("Entrée du journal illisible (%1).").arg(cle));
    }
    if (!valeur.is_object()) {
        return std::nullopt;
    }
    return depuisJson(valeur).toMap();
}

// Absent gives an invalid variant, whereas a present but empty map would give the text "{}".
// Entries written by this service never reach the second case, since `nettoyer` turns an empty map
// into an absent one.
QVariant encoder(const std::optional<QVariantMap>& valeurs) {
    if (!valeurs) {
        return {};
    }
    return QString::fromStdString(mapVersJson(*valeurs).dump());
}

// Gives the trimmed text, not just a yes or no: a module filter of "  Stock " reaches the query as
// "stock" once `lire` has lower-cased it, and one of three spaces adds no condition.
std::optional<QString> nonVide(const std::optional<QString>& texte) {
    if (!texte || texte->trimmed().isEmpty()) {
        return std::nullopt;
    }
    return texte->trimmed();
}

} // namespace

EntreeJournalAudit EntreeJournalAudit::fromMap(const QVariantMap& ligne) {
    EntreeJournalAudit e;
    e.id = ValeurLigne::entierOptionnel(ligne, QStringLiteral("id"));
    e.entrepriseId = ValeurLigne::entierRequis(ligne, QStringLiteral("entrepriseId"));
    e.etablissementId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("etablissementId"));
    e.utilisateurId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("utilisateurId"));
    e.utilisateurNom = ValeurLigne::texte(ligne, QStringLiteral("utilisateurNom"));
    e.action = ValeurLigne::texte(ligne, QStringLiteral("action"));
    e.module = ValeurLigne::texte(ligne, QStringLiteral("module"));
    e.entiteType = ValeurLigne::texteOptionnel(ligne, QStringLiteral("entiteType"));
    e.entiteId = ValeurLigne::entierOptionnel(ligne, QStringLiteral("entiteId"));
    e.description = ValeurLigne::texte(ligne, QStringLiteral("description"));
    e.dateHeure = ValeurLigne::dateRequise(ligne, QStringLiteral("dateHeure"));
    e.anciennesValeurs = decoder(ligne, QStringLiteral("anciennesValeurs"));
    e.nouvellesValeurs = decoder(ligne, QStringLiteral("nouvellesValeurs"));
    return e;
}

// The date takes the `DateIso::local` form, the same that the inserts and the `depuis` filter use;
// the column is compared and sorted as text, so these must stay alike.
QVariantMap EntreeJournalAudit::toMap() const {
    return {
        {QStringLiteral("id"), ValeurLigne::ouNull(id)},
        {QStringLiteral("entrepriseId"), entrepriseId},
        {QStringLiteral("etablissementId"), ValeurLigne::ouNull(etablissementId)},
        {QStringLiteral("utilisateurId"), ValeurLigne::ouNull(utilisateurId)},
        {QStringLiteral("utilisateurNom"), utilisateurNom},
        {QStringLiteral("action"), action},
        {QStringLiteral("module"), module},
        {QStringLiteral("entiteType"), ValeurLigne::ouNull(entiteType)},
        {QStringLiteral("entiteId"), ValeurLigne::ouNull(entiteId)},
        {QStringLiteral("description"), description},
        {QStringLiteral("dateHeure"), DateIso::local(dateHeure)},
        {QStringLiteral("anciennesValeurs"), encoder(anciennesValeurs)},
        {QStringLiteral("nouvellesValeurs"), encoder(nouvellesValeurs)},
    };
}

// The four services are held by reference and must outlive this object.
JournalAuditService::JournalAuditService(DatabaseHelper& databaseHelper,
                                         SecurityContextService& securityContext,
                                         EnterpriseContextService& contexte, Horloge& horloge)
    : m_db(databaseHelper), m_security(securityContext), m_contexte(contexte), m_horloge(horloge) {}

JournalAuditService::~JournalAuditService() = default;

// A mark counts wherever it stands in the folded key: "userPin" becomes "userpin" and matches
// "pin", "mot-de-passe" becomes "motdepasse". Underscores survive the folding, hence the separate
// "mot_de_passe" mark. A new mark must use only lower-case ASCII letters, digits and underscores,
// or it can never match.
bool JournalAuditService::cleSecrete(const QString& cle) {
    static const QRegularExpression horsSonde(QStringLiteral("[^a-z0-9_]"));
    static const QStringList marques{QStringLiteral("password"),     QStringLiteral("motdepasse"),
                                     QStringLiteral("mot_de_passe"), QStringLiteral("pin"),
                                     QStringLiteral("token"),        QStringLiteral("secret"),
                                     QStringLiteral("hash"),         QStringLiteral("salt")};
    // A key of plain ASCII letters, digits and signs, as every key the services write is,
    // is folded and filtered by hand: the expression costs more than the rest of the entry.
    bool ascii = true;
    QString sonde;
    sonde.reserve(cle.size());
    for (const QChar c : cle) {
        const char16_t u = c.unicode();
        // One character outside ASCII ends the quick path; the part folded so far is discarded and
        // the whole key is redone below.
        if (u >= 0x80) {
            ascii = false;
            break;
        }
        if (u >= 'A' && u <= 'Z') {
            sonde += QChar(u + ('a' - 'A'));
        } else if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_') {
            sonde += c;
        }
    }
    if (!ascii) {
        // Lower-casing has to come first, because the expression also removes capitals: "ÉtatPIN"
        // gives "tatpin", which matches "pin", but in the other order only "tat" would remain.
        sonde = cle.toLower().remove(horsSonde);
    }
    for (const auto& marque : marques) {
        if (sonde.contains(marque)) {
            return true;
        }
    }
    return false;
}

std::optional<QVariantMap> JournalAuditService::nettoyer(const std::optional<QVariantMap>& valeurs) {
    if (!valeurs) {
        return std::nullopt;
    }
    QVariantMap resultat;
    for (auto it = valeurs->cbegin(); it != valeurs->cend(); ++it) {
        // A secret key takes its whole value with it, whatever the type, without looking inside.
        if (cleSecrete(it.key())) {
            continue;
        }
        const QVariant& valeur = it.value();
        if (valeur.typeId() == QMetaType::QVariantMap || valeur.typeId() == QMetaType::QVariantHash) {
            const auto imbrique = nettoyer(valeur.toMap());
            // The key stays with a null value when its nested map is emptied, so {"compte":
            // {"pin": 1}} becomes {"compte": null}, while {"pin": 1} alone becomes absent.
            resultat.insert(it.key(), imbrique ? QVariant(*imbrique) : QVariant());
        } else {
            // Lists pass through unchanged here; maps inside them are cleaned later, when
            // `versJson` reaches each element.
            resultat.insert(it.key(), valeur);
        }
    }
    if (resultat.isEmpty()) {
        return std::nullopt;
    }
    return resultat;
}

namespace {
// One prepared statement for every entry (the column order of `valeursEntree`).
// The account is named by its id only while it exists: an entry written inside a sale must
// never roll the sale back because the signed-in account was removed meanwhile (its name
// stays on the entry).
const QString insertionEntree =
    QStringLiteral("INSERT INTO journal_audit (entrepriseId, etablissementId, utilisateurId, utilisateurNom, "
                   "action, module, "
                   "entiteType, entiteId, description, dateHeure, anciennesValeurs, nouvellesValeurs) "
                   "VALUES (?, ?, (SELECT id FROM utilisateurs WHERE id = ?), ?, ?, ?, ?, ?, ?, ?, ?, ?)");
} // namespace

std::optional<QVariantList> JournalAuditService::valeursEntree(const QString& action,
                                                               const QString& description,
                                                               const QString& module,
                                                               const DetailsEntreeAudit& details) {
    const auto session = m_security.courant();
    if (!session) {
        return std::nullopt;
    }
    const auto ouNull = [](const auto& valeur) { return valeur ? QVariant(*valeur) : QVariant(); };
    std::optional<QString> entiteType;
    if (details.entiteType) {
        entiteType = details.entiteType->trimmed();
    }
    // The twelve values match the placeholders of `insertionEntree` by position, the third being
    // the one inside its subselect, so a column added there needs its value at the same place
    // here. Action and module are trimmed and lower-cased because `lire` folds its filters the
    // same way and compares with plain equality.
    return QVariantList{session->entreprise.id.value_or(0),
                        ouNull(session->etablissementActif.id),
                        ouNull(session->utilisateur.id),
                        session->utilisateur.nomComplet.trimmed(),
                        action.trimmed().toLower(),
                        module.trimmed().toLower(),
                        ouNull(entiteType),
                        ouNull(details.entiteId),
                        description.trimmed(),
                        DateIso::local(m_horloge.maintenant()),
                        encoder(nettoyer(details.anciennesValeurs)),
                        encoder(nettoyer(details.nouvellesValeurs))};
}

void JournalAuditService::enregistrerSilencieusement(const QString& action, const QString& description,
                                                     const QString& module,
                                                     const DetailsEntreeAudit& details) noexcept {
    // Building the row is inside the try as well, since the session, the clock or the JSON
    // encoding may throw too, and an exception leaving a `noexcept` method ends the program.
    try {
        if (const auto valeurs = valeursEntree(action, description, module, details)) {
            m_db.database()->rawInsert(insertionEntree, *valeurs);
        }
    } catch (const std::exception& e) {
        qWarning().noquote() << "[JournalAudit] entrée abandonnée :" << e.what();
    } catch (...) {
        qWarning().noquote() << "[JournalAudit] entrée abandonnée";
    }
}

// Inserting through the caller's executor ties the entry to the caller's work: both are committed
// or rolled back together. Nothing is caught, so the caller decides what a failed entry means.
void JournalAuditService::enregistrerDansTransaction(DatabaseExecutor& transaction, const QString& action,
                                                     const QString& description, const QString& module,
                                                     const DetailsEntreeAudit& details) {
    if (const auto valeurs = valeursEntree(action, description, module, details)) {
        transaction.rawInsert(insertionEntree, *valeurs);
    }
}

SqlRows JournalAuditService::lire(const FiltresJournalAudit& filtres, std::optional<int> limite,
                                  const std::optional<CurseurJournalAudit>& apres) {
    // The right is required before the connection is asked for.
    m_security.exiger(QStringLiteral("audit.consulter"));
    const auto connexion = m_db.database();
    const auto contexte = m_contexte.exigerAvecExecutor(*connexion);

    // Placeholders are positional, so each condition must be appended together with its arguments
    // and in the same order. An entry stored with a null establishment matches no reading, because
    // SQL equality is never true for NULL.
    QStringList conditions{QStringLiteral("entrepriseId = ?"), QStringLiteral("etablissementId = ?")};
    QVariantList arguments{contexte.entrepriseId(), contexte.etablissementId()};
    if (const auto nom = nonVide(filtres.utilisateurNom)) {
        conditions << QStringLiteral("utilisateurNom = ?");
        arguments << *nom;
    }
    if (const auto module = nonVide(filtres.module)) {
        conditions << QStringLiteral("module = ?");
        arguments << module->toLower();
    }
    if (const auto action = nonVide(filtres.action)) {
        conditions << QStringLiteral("action = ?");
        arguments << action->toLower();
    }
    // The bound is inclusive: an entry dated exactly `depuis` is returned.
    if (filtres.depuis) {
        conditions << QStringLiteral("dateHeure >= ?");
        arguments << DateIso::local(*filtres.depuis);
    }
    // After a cursor with id 40, an entry of the same date with id 39 is returned, but 40 and 41
    // are not. Entries written between two page requests with a later date do not shift the
    // following page, as an offset would let them.
    if (apres) {
        conditions << QStringLiteral("(dateHeure < ? OR (dateHeure = ? AND id < ?))");
        arguments << apres->dateHeure << apres->dateHeure << apres->id;
    }
    QueryOptions options;
    options.where = conditions.join(QStringLiteral(" AND "));
    options.whereArgs = arguments;
    // The id separates entries that share a date. The cursor condition above relies on this exact
    // order; changing one without the other would repeat or skip entries between pages.
    options.orderBy = QStringLiteral("dateHeure DESC, id DESC");
    options.limit = limite;
    return connexion->query(QStringLiteral("journal_audit"), options);
}

QList<EntreeJournalAudit> JournalAuditService::consulter(const FiltresJournalAudit& filtres) {
    QList<EntreeJournalAudit> entrees;
    for (const auto& ligne : lire(filtres, std::nullopt, std::nullopt)) {
        entrees << EntreeJournalAudit::fromMap(ligne);
    }
    return entrees;
}

PageJournalAudit JournalAuditService::consulterPage(const FiltresJournalAudit& filtres, int taille,
                                                    const std::optional<CurseurJournalAudit>& apres) {
    // With a size of zero, the single row fetched would be removed as the extra one, and `last()`
    // below would be called on an empty list.
    if (taille <= 0) {
        throw ArgumentError(QStringLiteral("Taille de page invalide."));
    }
    // One row more than asked tells whether another page follows; the cursor keeps the
    // stored text of the last date so that the next page compares like the ordering does.
    SqlRows lignes = lire(filtres, taille + 1, apres);
    // For a size of 50, the query asks for 51 rows: 51 returned means another page follows and the
    // extra one is removed, 50 or fewer means this is the last page.
    const bool suite = lignes.size() > taille;
    if (suite) {
        lignes.removeLast();
    }
    PageJournalAudit page;
    for (const auto& ligne : lignes) {
        page.entrees << EntreeJournalAudit::fromMap(ligne);
    }
    if (suite) {
        // Taken after the removal, so this is the last entry shown; the removed row then opens the
        // next page.
        const auto& derniere = lignes.last();
        page.suivant = CurseurJournalAudit{derniere.value(QStringLiteral("dateHeure")).toString(),
                                           derniere.value(QStringLiteral("id")).toLongLong()};
    }
    return page;
}

} // namespace zelvan
