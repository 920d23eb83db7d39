/*
 * Turns a cause of failed opening into one French or English sentence that names the file. The
 * constructor in the header uses it for the French message and messagePour for either language, so
 * it is static and relies on its arguments alone.
 */
#include "core/ouverture_base_exception.h"

#include <QDir>

namespace zelvan {

// Four of these sentences promise that the file has not been changed: not a database, damaged, too
// recent and inaccessible. Code that reports one of those causes must therefore do so before it
// writes anything to the file.
QString OuvertureBaseException::phrase(Cause cause, const QString& chemin, const QString& langue,
                                       int version) {
    // The match is exact: "en_US" or "EN" gives the French text.
    const bool en = langue == QLatin1String("en");
    // On Windows "C:/data/z.db" is shown as "C:\data\z.db"; elsewhere the path is unchanged.
    const QString fichier = QDir::toNativeSeparators(chemin);
    switch (cause) {
    case Cause::PasUneBase:
        return en ? QStringLiteral("The file %1 is not a ZelVan Rozududu database; it has not been changed.")
                        .arg(fichier)
                  : QStringLiteral(
                        "Le fichier %1 n’est pas une base de données ZelVan Rozududu ; il n’a pas été "
                        "modifié.")
                        .arg(fichier);
    case Cause::Endommagee:
        return en ? QStringLiteral(
                        "The data file %1 is incomplete or damaged; it has not been changed, restore a "
                        "backup to continue.")
                        .arg(fichier)
                  : QStringLiteral(
                        "Le fichier de données %1 est incomplet ou endommagé ; il n’a pas été modifié, "
                        "restaurez une sauvegarde pour continuer.")
                        .arg(fichier);
    case Cause::DossierALaPlace:
        return en ? QStringLiteral(
                        "A folder stands where the data file %1 should be; move it elsewhere, then start "
                        "the application again.")
                        .arg(fichier)
                  : QStringLiteral(
                        "Un dossier occupe la place du fichier de données %1 ; déplacez-le, puis relancez "
                        "l’application.")
                        .arg(fichier);
    case Cause::FichierLectureSeule:
        return en ? QStringLiteral(
                        "The data file %1 is read-only; make it writable, then start the application "
                        "again.")
                        .arg(fichier)
                  : QStringLiteral(
                        "Le fichier de données %1 est en lecture seule ; rendez-le modifiable, puis "
                        "relancez l’application.")
                        .arg(fichier);
    case Cause::DossierLectureSeule:
        return en ? QStringLiteral(
                        "The folder of the data file %1 is read-only; make it writable, then start the "
                        "application again.")
                        .arg(fichier)
                  : QStringLiteral(
                        "Le dossier du fichier de données %1 est en lecture seule ; rendez-le modifiable, "
                        "puis relancez l’application.")
                        .arg(fichier);
    case Cause::DisquePlein:
        return en ? QStringLiteral(
                        "The disk that holds the data file %1 is full; free some space, then start the "
                        "application again.")
                        .arg(fichier)
                  : QStringLiteral(
                        "Le disque qui contient le fichier de données %1 est plein ; libérez de la place, "
                        "puis relancez l’application.")
                        .arg(fichier);
    // The only cause that uses the version; the others ignore it. Both values go into one arg
    // call, which replaces the markers in a single pass. With two chained calls, a path that
    // itself contains "%2" would receive the version number.
    case Cause::VersionTropRecente:
        return en ? QStringLiteral(
                        "The data file %1 (schema version %2) comes from a newer version of the "
                        "application; install that version to open it, the file has not been changed.")
                        .arg(fichier, QString::number(version))
                  : QStringLiteral(
                        "Le fichier de données %1 (version de schéma %2) vient d’une version plus récente "
                        "de l’application ; installez cette version pour l’ouvrir, le fichier n’a pas été "
                        "modifié.")
                        .arg(fichier, QString::number(version));
    // Leaves the switch for the general sentence below, which also serves a value outside the
    // enumeration. Without a default label, compilers that check enum switches can warn when a new
    // cause has no case.
    case Cause::Inaccessible:
        break;
    }
    // Reached only through the break above, since the other cases return.
    return en ? QStringLiteral("The data file %1 cannot be opened; it has not been changed.").arg(fichier)
              : QStringLiteral("Le fichier de données %1 ne peut pas être ouvert ; il n’a pas été modifié.")
                    .arg(fichier);
}

} // namespace zelvan
