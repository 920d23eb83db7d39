/*
 * Makes, lists, checks, restores, deletes and shares copies of the local database, kept in a
 * "backups" folder beside it. A copy's file name carries its type and local time, and the list is
 * rebuilt from those names at each call, with no index kept elsewhere. Creation and restoration
 * share one atomic flag, so that two of them cannot overlap. A restoration first makes a security
 * copy, then checks and upgrades a private copy of the chosen file, and only then swaps it in
 * under the maintenance stop, with a second copy ready to be put back by a rename.
 */
#include "maintenance/sauvegarde_service.h"

#include "core/app_settings_service.h"
#include "core/arret_base.h"
#include "core/audit_writer.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/horloge.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/schema_catalogue.h"
#include "platform/application_support_folder.h"
#include "platform/document_share_service.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <vector>

#ifdef Q_OS_LINUX
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#endif

namespace zelvan {

const QString SauvegardeService::messageDejaEnCours =
    QStringLiteral("Une opération de sauvegarde est déjà en cours.");
const QString SauvegardeService::messageCopieVide =
    QStringLiteral("La copie créée est vide ou inaccessible.");
const QString SauvegardeService::messageCreationImpossible =
    QStringLiteral("Impossible de créer la sauvegarde. Vérifiez l’espace disponible.");
const QString SauvegardeService::messageSuppressionRefusee =
    QStringLiteral("Ce fichier ne peut pas être supprimé.");
const QString SauvegardeService::messageSuppressionImpossible =
    QStringLiteral("Impossible de supprimer cette sauvegarde.");
const QString SauvegardeService::messageImportImpossible =
    QStringLiteral("Le fichier sélectionné ne peut pas être lu.");
const QString SauvegardeService::messageIntrouvable = QStringLiteral("Cette sauvegarde est introuvable.");
const QString SauvegardeService::messageRestaurationEchouee =
    QStringLiteral("La restauration a échoué. Vos données précédentes ont été remises.");
const QString SauvegardeService::messageFichierVide = QStringLiteral("Le fichier est vide ou introuvable.");

namespace {

// The closing underscore matters: followed by "auto_" it forms the "_auto_" that typeDepuisNom
// looks for.
const QString kPrefixe = QStringLiteral("zelvan_stock_pro_");

// Sets the flag for the length of one exclusive operation, or refuses at once.
class Exclusivite {
public:
    explicit Exclusivite(std::atomic<bool>& drapeau) : m_drapeau(drapeau) {
        bool attendu = false;
        // Test and set happen as one atomic step, so of two threads arriving together only one
        // goes on. The other throws from the constructor, which means its destructor never runs
        // and cannot clear the flag held by the first.
        if (!m_drapeau.compare_exchange_strong(attendu, true)) {
            throw SauvegardeException(SauvegardeService::messageDejaEnCours);
        }
    }
    ~Exclusivite() { m_drapeau.store(false); }
    Exclusivite(const Exclusivite&) = delete;
    Exclusivite& operator=(const Exclusivite&) = delete;

private:
    std::atomic<bool>& m_drapeau;
};

// SQLite finds these files by the database's name alone. One left beside a file that has been
// replaced could be replayed into the new content. Most of the time they do not exist, so the
// result of the removal is ignored.
void supprimerJournaux(const QString& chemin) {
    for (const char* suffixe : {"-wal", "-shm", "-journal"}) {
        QFile::remove(chemin + QLatin1String(suffixe));
    }
}

// Replaces `cible` by `source` in one step of the file system (both in one folder).
bool renommerPar(const QString& source, const QString& cible) {
    // The overload with an error code reports a failure without throwing, so callers choose the
    // message. The UTF-16 conversion keeps accented folder names intact.
    std::error_code erreur;
    std::filesystem::rename(std::filesystem::path(source.toStdU16String()),
                            std::filesystem::path(cible.toStdU16String()), erreur);
    return !erreur;
}

// A copy by blocks, never the whole file in memory, readable by its owner only and on the
// disk before it is used.
bool copierParFlux(const QString& source, const QString& cible) {
    QFile entree(source);
    if (!entree.open(QIODevice::ReadOnly)) {
        return false;
    }
    // NewOnly refuses an existing file, so an older target has to go first. Creating it afresh
    // also makes the permissions given below apply from its first byte.
    QFile::remove(cible);
    QFile sortie(cible);
    if (!sortie.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        return false;
    }
    // One block is 1,048,576 bytes. A file of 2.5 blocks is read as two full blocks and a half
    // one, then a read of 0 bytes ends the loop.
    QByteArray bloc(1 << 20, Qt::Uninitialized);
    while (true) {
        const qint64 lus = entree.read(bloc.data(), bloc.size());
        if (lus < 0) {
            return false;
        }
        if (lus == 0) {
            break;
        }
        // A short write, as on a full disk, counts as a failure. The partial target stays where it
        // is, and the callers remove it.
        if (sortie.write(bloc.constData(), lus) != lus) {
            return false;
        }
    }
    // Bytes may still wait in Qt's buffer, and an error in writing them shows only here.
    return sortie.flush();
}

struct FermetureSqlite {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};

// A read-only connection that trusts nothing in the file: no function of its schema runs,
// nothing is written, no journal or shared-memory file is made beside it.
std::unique_ptr<sqlite3, FermetureSqlite> ouvrirSansConfiance(const QString& chemin) {
    // The URL encoding keeps a "?" or "#" in the file name from being read as the start of the
    // options. "immutable" makes SQLite skip locks and ignore a "-wal" file beside the base, so
    // only the main file is judged.
    const QByteArray uri =
        QUrl::fromLocalFile(QFileInfo(chemin).absoluteFilePath()).toEncoded() + "?immutable=1";
    sqlite3* brut = nullptr;
    const int code = sqlite3_open_v2(uri.constData(), &brut, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    // SQLite may return a handle even when opening fails. It is owned before the code is tested so
    // that this path closes it too.
    std::unique_ptr<sqlite3, FermetureSqlite> db(brut);
    if (code != SQLITE_OK) {
        return nullptr;
    }
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(db.get(), "PRAGMA trusted_schema = OFF", nullptr, nullptr, nullptr);
    return db;
}

// The rows of one statement as texts; nothing when it fails.
std::optional<QList<QStringList>> lignes(sqlite3* db, const char* sql) {
    sqlite3_stmt* brut = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &brut, nullptr) != SQLITE_OK) {
        return std::nullopt;
    }
    // Finalizes the statement on every way out, which must happen before the connection can really
    // close.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> instruction(brut, &sqlite3_finalize);
    QList<QStringList> resultat;
    while (true) {
        const int pas = sqlite3_step(brut);
        if (pas == SQLITE_DONE) {
            return resultat;
        }
        if (pas != SQLITE_ROW) {
            // An error halfway discards the rows already read, so a caller never takes a partial
            // result for a complete one.
            return std::nullopt;
        }
        QStringList ligne;
        for (int i = 0; i < sqlite3_column_count(brut); ++i) {
            const auto* texte = reinterpret_cast<const char*>(sqlite3_column_text(brut, i));
            // SQLite's text is valid only until the next step, so it is copied at once. A NULL
            // becomes an empty entry, which keeps the later columns at their index.
            ligne << (texte ? QString::fromUtf8(texte) : QString());
        }
        resultat << ligne;
    }
}

// What a database at the current version holds beyond SchemaCatalogue: every table, column
// and index of it, nothing else (SQLite's own objects apart).
bool conformeAuCatalogue(DatabaseConnection& db) {
    const SqlRows objets = db.rawQuery(QStringLiteral("SELECT type, name FROM sqlite_master"));
    QSet<QString> tables;
    QSet<QString> index;
    for (const auto& objet : objets) {
        const QString type = objet.value(QStringLiteral("type")).toString();
        const QString nom = objet.value(QStringLiteral("name")).toString();
        // SQLite reserves this prefix for itself: the automatic indexes of UNIQUE constraints and
        // the AUTOINCREMENT table carry it, and the catalogue comparison must not count them as
        // extras.
        if (nom.startsWith(QLatin1String("sqlite_"))) {
            continue;
        }
        if (type == QLatin1String("table")) {
            tables.insert(nom);
        } else if (type == QLatin1String("index")) {
            index.insert(nom);
        } else {
            // Triggers and views end up here, and one of them is enough to refuse the file.
            return false;
        }
    }
    QSet<QString> tablesAttendues;
    QSet<QString> indexAttendus;
    for (const TableSchema& table : SchemaCatalogue::tables()) {
        tablesAttendues.insert(table.nom);
        for (const IndexSchema& i : table.index) {
            indexAttendus.insert(i.nom);
        }
        if (!tables.contains(table.nom)) {
            return false;
        }
        QSet<QString> colonnes;
        for (const auto& colonne :
             db.rawQuery(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table.nom})) {
            colonnes.insert(colonne.value(QStringLiteral("name")).toString());
        }
        const QStringList attendues = table.nomsColonnes();
        // Compared as sets, so the order of the columns does not count. It may differ between a
        // table created at once and one extended by upgrades.
        if (colonnes != QSet<QString>(attendues.cbegin(), attendues.cend())) {
            return false;
        }
    }
    // Missing tables were caught in the loop, so the first comparison finds extra ones. The second
    // works in both directions for the indexes.
    return tables == tablesAttendues && index == indexAttendus;
}

} // namespace

// Only `partage` may be null: partager then returns nothing.
SauvegardeService::SauvegardeService(DatabaseHelper& database, ArretBase& arret, AppSettingsService& reglages,
                                     PermissionAuthorizer& autorisations, AuditWriter& audit,
                                     Horloge& horloge, DocumentShareService* partage)
    : m_db(database), m_arret(arret), m_reglages(reglages), m_autorisations(autorisations), m_audit(audit),
      m_horloge(horloge), m_partage(partage) {}

// Units are powers of 1024: 1023 gives "1023 o", 1536 gives "1.5 Ko" and 1048576 gives "1.0 Mo".
// Rounding happens after the unit is chosen, so 1048575 reads "1024.0 Ko". The decimal sign is a
// point in both languages.
QString BackupInfo::tailleLisible() const {
    if (taille < 1024) {
        return QStringLiteral("%1 o").arg(taille);
    }
    if (taille >= 1048576) {
        return QStringLiteral("%1 Mo").arg(QString::number(double(taille) / 1048576.0, 'f', 1));
    }
    return QStringLiteral("%1 Ko").arg(QString::number(double(taille) / 1024.0, 'f', 1));
}

QString BackupInfo::dateLisible() const {
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString BackupInfo::heureLisible() const {
    return date.toString(QStringLiteral("HH:mm"));
}

// There is no default branch, so a compiler can warn when a new type is added without its label.
QString SauvegardeService::libelle(TypeSauvegarde type) {
    switch (type) {
    case TypeSauvegarde::Automatique:
        return QStringLiteral("Automatique");
    case TypeSauvegarde::Securite:
        return QStringLiteral("Sécurité avant restauration");
    case TypeSauvegarde::Manuelle:
        break;
    }
    return QStringLiteral("Manuelle");
}

// An automatic copy made at 14:07:09 gets the prefix, "auto_", the day, then "_14-07-09.db".
// Hyphens replace the colons, which Windows forbids in file names. typeDepuisNom and
// momentDepuisNom read this shape back, so the three must change together.
QString SauvegardeService::nomFichier(TypeSauvegarde type, const QDateTime& moment) {
    const QString infixe = type == TypeSauvegarde::Automatique ? QStringLiteral("auto_")
                           : type == TypeSauvegarde::Securite  ? QStringLiteral("securite_")
                                                               : QString();
    return kPrefixe + infixe + moment.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".db");
}

// A name with neither mark counts as manual, including a file put in the folder by hand. The
// automatic cleanup therefore leaves it alone.
TypeSauvegarde SauvegardeService::typeDepuisNom(const QString& nom) {
    if (nom.contains(QLatin1String("_auto_"))) {
        return TypeSauvegarde::Automatique;
    }
    if (nom.contains(QLatin1String("_securite_"))) {
        return TypeSauvegarde::Securite;
    }
    return TypeSauvegarde::Manuelle;
}

namespace {

struct MomentNom {
    QDate jour;
    QTime heure;
};

// Works from the end of the name, so whatever stands before the last 20 characters is free. Any
// departure from the shape gives nothing, and lister then falls back on the file's modification
// time.
std::optional<MomentNom> momentDepuisNom(const QString& nom) {
    // Read by hand: the list reads hundreds of names, and a pattern or a date-time parse by
    // format costs several times a listing of the folder. The shape is
    // "…_YYYY-MM-DD_HH-MM-SS[_N].db".
    QStringView reste(nom);
    if (!reste.endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    reste.chop(3);
    const auto chiffre = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // The rank of a second copy within the same second.
    qsizetype i = reste.size();
    while (i > 0 && chiffre(reste[i - 1])) {
        --i;
    }
    // For "…_14-07-09_2" the last run of digits is "2", preceded by an underscore, and "_2" is
    // cut. For "…_14-07-09" the run is "09", preceded by a hyphen, and nothing is cut.
    if (i < reste.size() && i > 0 && reste[i - 1] == QLatin1Char('_') && reste.size() - i < 19) {
        reste.truncate(i - 1);
    }
    constexpr qsizetype longueur = 20; // "_YYYY-MM-DD_HH-MM-SS"
    if (reste.size() < longueur) {
        return std::nullopt;
    }
    const QStringView date = reste.right(longueur);
    static constexpr char forme[] = "_dddd-dd-dd_dd-dd-dd";
    // Once each position has passed this test, `nombre` can add up digits without checking them
    // again.
    for (qsizetype k = 0; k < longueur; ++k) {
        const bool attenduChiffre = forme[k] == 'd';
        if (attenduChiffre ? !chiffre(date[k]) : date[k] != QLatin1Char(forme[k])) {
            return std::nullopt;
        }
    }
    const auto nombre = [&](qsizetype debut, qsizetype taille) {
        int valeur = 0;
        for (qsizetype k = debut; k < debut + taille; ++k) {
            valeur = valeur * 10 + (date[k].unicode() - '0');
        }
        return valeur;
    };
    // Position 0 is the underscore, so the year starts at 1, the month at 6 and the day at 9, and
    // the time follows at 12, 15 and 18.
    const QDate jour(nombre(1, 4), nombre(6, 2), nombre(9, 2));
    const QTime heure(nombre(12, 2), nombre(15, 2), nombre(18, 2));
    // The shape alone would let a month 13 or an hour 25 through.
    if (!jour.isValid() || !heure.isValid()) {
        return std::nullopt;
    }
    return MomentNom{jour, heure};
}

// A plain file of the backup folder whose name ends in ".db".
struct FichierDuDossier {
    QString nom;
    qint64 taille = 0;
    qint64 modificationMs = 0;
};

// The folder's plain files named "….db" (hidden ones included, links left out), in the
// folder's order. On Linux the folder is read once and each file looked up by its name
// within it: a file information object per entry costs several times the listing itself.
std::vector<FichierDuDossier> fichiersDb(const QString& dossier) {
    std::vector<FichierDuDossier> fichiers;
#ifdef Q_OS_LINUX
    // A folder that cannot be opened gives an empty list, not an error.
    DIR* flux = ::opendir(QFile::encodeName(dossier).constData());
    if (!flux) {
        return fichiers;
    }
    const auto fermer = qScopeGuard([flux] { ::closedir(flux); });
    const int descripteur = ::dirfd(flux);
    while (const dirent* entree = ::readdir(flux)) {
        const char* nom = entree->d_name;
        const std::size_t longueur = std::strlen(nom);
        // The length test comes first because the comparison reads the last three bytes of the
        // name.
        if (longueur < 3 || ::strcasecmp(nom + longueur - 3, ".db") != 0) {
            continue;
        }
        // The entry's type, when known, rules out folders and links without a further call. Some
        // file systems answer DT_UNKNOWN, and the test of the file's mode below then decides.
        if (entree->d_type != DT_REG && entree->d_type != DT_UNKNOWN) {
            continue;
        }
        struct stat etat {};
        // NOFOLLOW describes the link itself and not its target, so S_ISREG turns links away. A
        // file deleted since the folder was read fails here and is simply skipped.
        if (::fstatat(descripteur, nom, &etat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(etat.st_mode)) {
            continue;
        }
        // The raw bytes are not copied, which is enough because decodeName builds its own string
        // before the next readdir may overwrite them. The time becomes milliseconds: 2 s and
        // 500,000,000 ns give 2500.
        fichiers.push_back({QFile::decodeName(QByteArray::fromRawData(nom, qsizetype(longueur))),
                            qint64(etat.st_size),
                            qint64(etat.st_mtim.tv_sec) * 1000 + etat.st_mtim.tv_nsec / 1'000'000});
    }
#else
    const QFileInfoList infos =
        QDir(dossier).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::NoSort);
    fichiers.reserve(std::size_t(infos.size()));
    for (const QFileInfo& info : infos) {
        if (info.fileName().endsWith(QLatin1String(".db"), Qt::CaseInsensitive)) {
            fichiers.push_back({info.fileName(), info.size(), info.lastModified().toMSecsSinceEpoch()});
        }
    }
#endif
    return fichiers;
}

} // namespace

std::optional<QDateTime> SauvegardeService::dateDepuisNom(const QString& nom) {
    const std::optional<MomentNom> moment = momentDepuisNom(nom);
    if (!moment) {
        return std::nullopt;
    }
    return QDateTime(moment->jour, moment->heure);
}

// Any language other than "en" gets the French text.
QString SauvegardeService::texte(const char* francais, const char* anglais) {
    return m_reglages.languageNotifier().value() == QLatin1String("en") ? QString::fromUtf8(anglais)
                                                                        : QString::fromUtf8(francais);
}

// Follows the database's own path and creates the folder when it is missing. The private creation
// is tried first, and a plain one serves when it fails.
QString SauvegardeService::dossierSauvegardes() {
    const QString dossier =
        QDir(QFileInfo(m_db.cheminBase()).absolutePath()).filePath(QStringLiteral("backups"));
    if (!QFileInfo(dossier).isDir()) {
        if (!ApplicationSupportFolder::createPrivateFolder(dossier) && !QDir().mkpath(dossier)) {
            throw SauvegardeException(messageCreationImpossible);
        }
    }
    return dossier;
}

// Imports lie one level below the backups: lister does not go down into subfolders, so they stay
// out of the list, while supprimer still accepts them as being inside the backup folder.
QString SauvegardeService::dossierImport() {
    const QString dossier = QDir(dossierSauvegardes()).filePath(QStringLiteral(".imports"));
    if (!QFileInfo(dossier).isDir()) {
        if (!ApplicationSupportFolder::createPrivateFolder(dossier) && !QDir().mkpath(dossier)) {
            throw SauvegardeException(messageImportImpossible);
        }
    }
    return dossier;
}

// Asks for no permission itself. Its callers hold the exclusive flag, so no other copy can take
// the chosen name between the test and the writing.
QString SauvegardeService::creerCopie(TypeSauvegarde type, SuiviProgression* suivi) {
    const QDir dossier(dossierSauvegardes());
    // A second copy within the same second keeps the first: it takes "_2", "_3"…
    const QString nom = nomFichier(type, m_horloge.maintenant());
    QString cible = dossier.filePath(nom);
    // A ".part" file also makes the name count as taken, so a partial file already there is not
    // reused.
    for (int rang = 2; QFileInfo::exists(cible) || QFileInfo::exists(cible + QStringLiteral(".part"));
         ++rang) {
        // Built from the first name each time, with ".db" cut off and put back, which gives "_2"
        // and then "_3", not "_2_3".
        cible = dossier.filePath(nom.chopped(3) + QStringLiteral("_%1.db").arg(rang));
    }
    try {
        m_db.sauvegarderVers(cible, suivi);
    } catch (const ZelvanException& erreur) {
        // Only database errors are turned into the message about disk space. Any other exception
        // of the program keeps its own type and text for the caller.
        if (dynamic_cast<const DatabaseException*>(&erreur) == nullptr) {
            throw;
        }
        throw SauvegardeException(messageCreationImpossible);
    }
    const QFileInfo copie(cible);
    if (!copie.exists() || copie.size() == 0) {
        throw SauvegardeException(messageCopieVide);
    }
    return cible;
}

QList<BackupInfo> SauvegardeService::lister() {
    // Sorted on a number made once per file: comparing local date-times converts both to UTC
    // at every comparison, which over hundreds of files costs more than the listing itself.
    struct Entree {
        bool dateDuNom;
        qint64 cle; // yyyyMMddHHmmss from the name, or the modification time in ms
        BackupInfo info;
    };
    std::vector<Entree> entrees;
    const QString dossier = QDir(dossierSauvegardes()).absolutePath() + QLatin1Char('/');
    std::vector<FichierDuDossier> fichiers = fichiersDb(dossier);
    entrees.reserve(fichiers.size());
    for (FichierDuDossier& fichier : fichiers) {
        const QString& nom = fichier.nom;
        BackupInfo entree;
        entree.chemin = dossier + nom;
        entree.nom = nom;
        entree.taille = fichier.taille;
        entree.type = typeDepuisNom(nom);
        // The key is made from the name's figures: a local date-time gives its day and time
        // back only through a conversion each.
        const std::optional<MomentNom> duNom = momentDepuisNom(nom);
        entree.dateDuNom = duNom.has_value();
        qint64 cle = 0;
        if (duNom) {
            const QDate jour = duNom->jour;
            const QTime heure = duNom->heure;
            // Each step shifts by two decimal places: after the day's eight figures, 14:07:09 adds
            // 140709. The fourteen figures need 64 bits, and comparing two such numbers compares
            // the moments.
            cle = ((((qint64(jour.year()) * 100 + jour.month()) * 100 + jour.day()) * 100 + heure.hour()) *
                       100 +
                   heure.minute()) *
                      100 +
                  heure.second();
            entree.date = QDateTime(jour, heure);
        } else {
            entree.date = QDateTime::fromMSecsSinceEpoch(fichier.modificationMs);
            cle = fichier.modificationMs;
        }
        // A braced list is evaluated from left to right, so the flag is read before `entree` is
        // moved from.
        entrees.push_back({entree.dateDuNom, cle, std::move(entree)});
    }
    std::sort(entrees.begin(), entrees.end(), [](const Entree& a, const Entree& b) {
        // Names that carry a date come first. This also keeps the two kinds of key apart, since
        // figures of a date and milliseconds cannot be compared with each other.
        if (a.dateDuNom != b.dateDuNom) {
            return a.dateDuNom;
        }
        if (a.cle != b.cle) {
            return a.cle > b.cle;
        }
        // "_2" after the first of its second, newest first.
        return a.info.nom > b.info.nom;
    });
    QList<BackupInfo> liste;
    liste.reserve(qsizetype(entrees.size()));
    for (Entree& e : entrees) {
        liste << std::move(e.info);
    }
    return liste;
}

QList<BackupInfo> SauvegardeService::listerSauvegardesLocales() {
    m_autorisations.exiger(PermissionsApplication::sauvegardesCreer);
    return lister();
}

QString SauvegardeService::creerSauvegardeManuelle(SuiviProgression* suivi) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesCreer);
    const Exclusivite exclusif(m_exclusif);
    return creerCopie(TypeSauvegarde::Manuelle, suivi);
}

// Governed by the setting and not by a permission. An empty result means that the option is off or
// that today already has its automatic copy.
std::optional<QString> SauvegardeService::creerSauvegardeAutomatiqueSiNecessaire() {
    if (!m_reglages.sauvegardeAutomatiqueActivee()) {
        return std::nullopt;
    }
    const QDate aujourdhui = m_horloge.aujourdhui();
    // The day comes from the file name when it has one, so copying or touching the file does not
    // change the answer. Manual and security copies do not count for the day.
    for (const BackupInfo& info : lister()) {
        if (info.type == TypeSauvegarde::Automatique && info.date.date() == aujourdhui) {
            return std::nullopt;
        }
    }
    QString copie;
    {
        const Exclusivite exclusif(m_exclusif);
        copie = creerCopie(TypeSauvegarde::Automatique);
    }
    nettoyerAnciennesSauvegardes(m_reglages.nombreSauvegardesConservees());
    return copie;
}

void SauvegardeService::nettoyerAnciennesSauvegardes(int nombre) {
    // Only these four counts are accepted. Any other value, 0 or a negative one included, becomes
    // 7, so a bad setting cannot delete every automatic copy.
    if (nombre != 3 && nombre != 5 && nombre != 7 && nombre != 10) {
        nombre = 7;
    }
    int gardees = 0;
    // The list is newest first, so the first automatic copies met are the ones to keep. With 5 to
    // keep and 7 present, the last two are deleted.
    for (const BackupInfo& info : lister()) {
        if (info.type != TypeSauvegarde::Automatique) {
            continue;
        }
        if (gardees < nombre) {
            ++gardees;
            continue;
        }
        supprimer(info.chemin);
    }
}

// Deleting asks for the permission to restore, not the one to create. The automatic cleanup calls
// supprimer directly and does not pass through this check.
void SauvegardeService::supprimerSauvegarde(const QString& fichier) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesRestaurer);
    supprimer(fichier);
}

void SauvegardeService::supprimer(const QString& fichier) {
    // The canonical path resolves links and "..", so the comparison below is made on real
    // locations. The added slash keeps a neighbouring "backups2" from passing as "backups".
    const QString dossier = QFileInfo(dossierSauvegardes()).canonicalFilePath() + QLatin1Char('/');
    const QFileInfo info(fichier);
    // An absent file is judged by the folder it would lie in, which exists.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString chemin =
        info.exists() ? info.canonicalFilePath() : parent + QLatin1Char('/') + info.fileName();
    // An empty `parent` means that the containing folder does not exist. Folders are refused even
    // inside the backup folder, so ".imports" itself cannot be removed this way.
    if (parent.isEmpty() || !chemin.startsWith(dossier) || info.isDir()) {
        throw SauvegardeException(messageSuppressionRefusee);
    }
    // A file already gone counts as deleted. A link whose target is missing also reports that it
    // does not exist, but it is still there and goes on to the removal.
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    if (!QFile::remove(chemin)) {
        throw SauvegardeException(messageSuppressionImpossible);
    }
}

ValidationSauvegarde SauvegardeService::validerSauvegarde(const QString& fichier) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesCreer);
    return valider(fichier);
}

// Runs from the cheapest test to the dearest and stops at the first refusal, whose message is what
// the user reads. `valide` becomes true only on the last path.
ValidationSauvegarde SauvegardeService::valider(const QString& fichier) {
    ValidationSauvegarde verdict;
    const QFileInfo info(fichier);
    if (!info.isFile() || info.size() == 0) {
        verdict.message = messageFichierVide;
        return verdict;
    }
    const QString pasValide = texte("Ce fichier n’est pas une sauvegarde SQLite valide.",
                                    "This file is not a valid SQLite backup.");
    const auto db = ouvrirSansConfiance(fichier);
    if (!db) {
        verdict.message = pasValide;
        return verdict;
    }
    // SQLite reads the file only when a statement needs it, so a file that is no database usually
    // opens without error and fails at these two queries.
    const auto version = lignes(db.get(), "PRAGMA user_version");
    const auto objets = lignes(db.get(), "SELECT type, name FROM sqlite_master");
    if (!version || version->isEmpty() || !objets) {
        verdict.message = pasValide;
        return verdict;
    }
    // A text that is no number converts to 0, which the next test refuses.
    const int lue = version->first().value(0).toInt();
    verdict.versionSchema = lue;
    if (lue < 1) {
        verdict.message =
            texte("La version de cette sauvegarde est invalide.", "This backup version is invalid.");
        return verdict;
    }
    if (lue > DatabaseHelper::versionSchema) {
        verdict.message = texte("Cette sauvegarde provient d’une version plus récente.",
                                "This backup comes from a newer version.");
        return verdict;
    }
    QSet<QString> tables;
    // Only noted for now, so that a file without the essential tables gets the more precise
    // message before this one.
    bool inconnu = false;
    for (const QStringList& objet : *objets) {
        const QString& type = objet.value(0);
        const QString& nom = objet.value(1);
        if (type == QLatin1String("table")) {
            if (!nom.startsWith(QLatin1String("sqlite_"))) {
                tables.insert(nom);
                inconnu = inconnu || SchemaCatalogue::table(nom) == nullptr;
            }
        } else if (type == QLatin1String("index")) {
            // No version of the schema has a trigger or a view; an index is one the schema names.
            inconnu = inconnu || (!nom.startsWith(QLatin1String("sqlite_autoindex_")) &&
                                  SchemaCatalogue::index(nom) == nullptr);
        } else {
            inconnu = true;
        }
    }
    // The sales table came with version 3: a file of the first two versions has none yet.
    for (const auto& [essentielle, depuis] :
         {std::pair{"produits", 1}, std::pair{"achats", 1}, std::pair{"ventes", 3}}) {
        // A file of version 2 without "ventes" passes, while one of version 3 without it is
        // refused.
        if (lue >= depuis && !tables.contains(QLatin1String(essentielle))) {
            verdict.message = texte("Ce fichier ne contient pas les données essentielles.",
                                    "This file does not contain the essential data.");
            return verdict;
        }
    }
    if (inconnu) {
        verdict.message = pasValide;
        return verdict;
    }
    // Left for last because it goes through the file's pages. A sound database answers with the
    // single row "ok", and other rows describe the damage.
    const auto controle = lignes(db.get(), "PRAGMA quick_check");
    if (!controle || controle->isEmpty() || controle->first().value(0) != QLatin1String("ok")) {
        verdict.message = texte("La sauvegarde semble corrompue.", "The backup appears to be corrupted.");
        return verdict;
    }
    verdict.valide = true;
    verdict.message = texte("Sauvegarde valide.", "Backup is valid.");
    return verdict;
}

void SauvegardeService::restaurerSauvegarde(const QString& fichier) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesRestaurer);
    {
        const Exclusivite exclusif(m_exclusif);
        // Taken before the chosen file is even read. It stays in the backup list after the
        // operation, so the user can return to the earlier data later on.
        const QString securite = creerCopie(TypeSauvegarde::Securite);
        const QString base = m_db.cheminBase();
        // Both working files take the base's path plus a suffix, which places them in its folder.
        // The swap is then a rename within one folder, with no copying at that point.
        const QString copie = base + QStringLiteral(".restore.part");
        const QString retour = base + QStringLiteral(".rollback.part");
        // Runs on success and on every exception. After a successful swap `copie` has become the
        // database under its real name, so nothing is left to remove under the old one.
        const auto nettoyer = qScopeGuard([&] {
            for (const QString& temporaire : {copie, retour}) {
                QFile::remove(temporaire);
                supprimerJournaux(temporaire);
            }
        });
        // The chosen file may be changed or removed by anyone while it is read: a private
        // copy is what gets checked and what gets swapped in.
        if (!QFileInfo(fichier).isFile() || QFileInfo(fichier).size() == 0) {
            throw SauvegardeException(messageFichierVide);
        }
        if (!copierParFlux(fichier, copie)) {
            throw SauvegardeException(messageImportImpossible);
        }
        // Checked before the upgrade below, because that one opens the file through an ordinary
        // connection that may write to it.
        const ValidationSauvegarde verdict = valider(copie);
        if (!verdict.valide) {
            throw SauvegardeException(verdict.message);
        }
        // Brought to the current schema on the copy, then held to the catalogue: what the
        // program's own connection will open is exactly what it would have made.
        const QString pasValide = texte("Ce fichier n’est pas une sauvegarde SQLite valide.",
                                        "This file is not a valid SQLite backup.");
        try {
            const auto connexion = DatabaseHelper::ouvrirFichier(copie);
            const bool conforme = conformeAuCatalogue(*connexion);
            // Closed before the verdict is used, since Windows can refuse to rename a file that is
            // still open.
            connexion->close();
            if (!conforme) {
                throw SauvegardeException(pasValide);
            }
        } catch (const SauvegardeException&) {
            throw;
        } catch (const std::exception&) {
            throw SauvegardeException(pasValide);
        }
        supprimerJournaux(copie);
        // The way back is prepared while the application still works. If the restored file fails
        // later, returning needs one rename and no free disk space. A separate copy is used so
        // that the security backup itself is not moved away.
        if (!copierParFlux(securite, retour)) {
            throw SauvegardeException(messageCreationImpossible);
        }
        // The synchronisation and its server stop first and start again once the file is
        // open (their first run reads the restored data); every other use of the file waits
        // at the gate and then runs on the restored file.
        m_arret.executerSousPorte([&](const QString& chemin) {
            // An exception from this hook leaves the current database as it was, since nothing has
            // been removed or renamed yet.
            if (m_crochetAvantRemplacement) {
                m_crochetAvantRemplacement(chemin);
            }
            // They belong to the database about to be replaced, and SQLite would otherwise look
            // for them when it opens the restored file.
            supprimerJournaux(chemin);
            if (!renommerPar(copie, chemin)) {
                throw SauvegardeException(messageRestaurationEchouee);
            }
            try {
                // Inside the try block, so a failure in this hook also brings the former data
                // back.
                if (m_crochetApresRemplacement) {
                    m_crochetApresRemplacement();
                }
                // Opens the file again under its final path, where the name and the journals are
                // those of normal use, and closes it before the stop ends.
                const auto connexion = DatabaseHelper::ouvrirFichier(chemin);
                const auto controle = connexion->scalar(QStringLiteral("PRAGMA quick_check"));
                connexion->close();
                if (!controle || controle->toString() != QLatin1String("ok")) {
                    throw SauvegardeException(messageRestaurationEchouee);
                }
            } catch (...) {
                // Journals made by the failed opening belong to the rejected file, so they go
                // before the former data takes its place.
                supprimerJournaux(chemin);
                renommerPar(retour, chemin);
                throw SauvegardeException(messageRestaurationEchouee);
            }
        });
    }
    // Reached only after a successful swap, so the entry goes into the restored database. Written
    // earlier, it would have disappeared with the replaced file.
    m_audit.enregistrerSilencieusement(QStringLiteral("restauration"),
                                       QStringLiteral("Restauration d’une sauvegarde locale"),
                                       QStringLiteral("sauvegardes"));
}

// Only copies the file into the import folder and returns the new path, without judging its
// content. The source is left untouched, and restaurerSauvegarde checks what it is given.
QString SauvegardeService::preparerFichierSelectionne(const QString& fichierChoisi) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesRestaurer);
    // The picked name is not used: the import takes a name of the program's own.
    const QString cible =
        QDir(dossierImport()).filePath(QStringLiteral("import_%1.db").arg(m_horloge.maintenantMicros()));
    if (!copierParFlux(fichierChoisi, cible)) {
        // A copy that stopped halfway would otherwise stay in the import folder.
        QFile::remove(cible);
        throw SauvegardeException(messageImportImpossible);
    }
    return cible;
}

void SauvegardeService::partagerSauvegarde(const QString& fichier) {
    partager(preparerPartage(fichier));
}

// Separate from partager so that the reading and the sharing can be called apart. The whole file
// is loaded into memory here, unlike the copies made by blocks.
DocumentPartage SauvegardeService::preparerPartage(const QString& fichier) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesCreer);
    const QFileInfo info(fichier);
    if (!info.isFile()) {
        throw SauvegardeException(messageIntrouvable);
    }
    QFile source(fichier);
    if (!source.open(QIODevice::ReadOnly)) {
        throw SauvegardeException(messageIntrouvable);
    }
    // The date in the name wins over the modification time, which a copy of the file can change.
    const QDateTime date = dateDepuisNom(info.fileName()).value_or(info.lastModified());
    DocumentPartage document;
    document.octets = source.readAll();
    document.nomFichier = info.fileName();
    document.mime = QStringLiteral("application/vnd.sqlite3");
    document.texte =
        QStringLiteral("Sauvegarde ZelVan Rozududu – ") + date.toString(QStringLiteral("dd/MM/yyyy"));
    document.sujet = document.texte;
    return document;
}

// Asks for the permission again because it can be called with a document that did not come from
// preparerPartage. Without a share service it returns nothing and does not throw.
std::optional<QString> SauvegardeService::partager(const DocumentPartage& document) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesCreer);
    return m_partage ? m_partage->partager(document) : std::nullopt;
}

// Saving deletes no copy by itself: the new count takes effect at the cleanup that follows the
// next automatic backup.
void SauvegardeService::enregistrerParametres(bool automatique, int nombreConservees) {
    m_autorisations.exiger(PermissionsApplication::sauvegardesCreer);
    m_reglages.enregistrerParametresSauvegarde(automatique, nombreConservees);
}

} // namespace zelvan
