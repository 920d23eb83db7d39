/*
 * Turns a spooler's device URI into the vendor and product ids of a connected printer, read from
 * small text files under a sysfs folder. The URI is first cut by hand into make, model and serial.
 * The folder is then scanned twice: once over the interfaces to learn which devices print, once
 * over those devices to find the one the URI describes. The result is empty when the URI is not a
 * usb one or no device fits.
 */
#include "printing/peripheriques_usb_sysfs.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

namespace zelvan {

namespace {
// A file that cannot be opened gives an empty string, so a missing attribute reads like an empty
// one. Trimming removes the newline that sysfs puts after a value, without which no comparison
// below would hold.
QString lireAttribut(const QString& dossier, const char* nom) {
    QFile fichier(dossier + QLatin1Char('/') + QLatin1String(nom));
    if (!fichier.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(fichier.read(4096)).trimmed();
}

// Spoolers write spaces as "+" or "%20" and may change case: names are compared folded.
QString plie(QString texte) {
    // Must come before the percent decoding: a real plus sign arrives as "%2B" and would otherwise
    // become a space too.
    texte.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(texte.toUtf8()).simplified().toCaseFolded();
}
} // namespace

std::optional<IdentifiantsUsb> PeripheriquesUsbSysfs::identifiantsPour(const QString& uriPeripherique,
                                                                       const QString& racine) {
    // Read by hand: a maker's name with an encoded space is no valid host for QUrl.
    const QString prefixe = QStringLiteral("usb://");
    if (!uriPeripherique.startsWith(prefixe, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const QString reste = uriPeripherique.mid(prefixe.size());
    const qsizetype interrogation = reste.indexOf(QLatin1Char('?'));
    const QString chemin = interrogation < 0 ? reste : reste.left(interrogation);
    const QUrlQuery requete(interrogation < 0 ? QString() : reste.mid(interrogation + 1));
    const qsizetype barre = chemin.indexOf(QLatin1Char('/'));
    const QString fabricant = plie(barre < 0 ? chemin : chemin.left(barre));
    const QString modele = plie(barre < 0 ? QString() : chemin.mid(barre + 1));
    const QString serie = requete.queryItemValue(QStringLiteral("serial"), QUrl::FullyDecoded);

    // Devices that offer a printer interface: "1-1.2:1.0" belongs to the device "1-1.2".
    const QDir dossier(racine);
    QSet<QString> imprimantes;
    for (const QString& entree : dossier.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const qsizetype deuxPoints = entree.indexOf(QLatin1Char(':'));
        if (deuxPoints > 0 &&
            lireAttribut(dossier.filePath(entree), "bInterfaceClass") == QLatin1String("07")) {
            // A set, since a device with several printer interfaces would otherwise be listed once
            // for each.
            imprimantes.insert(entree.left(deuxPoints));
        }
    }
    // Sorted because a QSet has no fixed order: of two identical printers, the same one is then
    // chosen at each call.
    QStringList tries(imprimantes.cbegin(), imprimantes.cend());
    tries.sort();
    for (const QString& appareil : tries) {
        const QString dossierAppareil = dossier.filePath(appareil);
        // A serial number decides alone and is compared exactly, with no fallback to the names.
        const bool correspond = !serie.isEmpty()
                                    ? lireAttribut(dossierAppareil, "serial") == serie
                                    : !fabricant.isEmpty() &&
                                          plie(lireAttribut(dossierAppareil, "manufacturer")) == fabricant &&
                                          plie(lireAttribut(dossierAppareil, "product")) == modele;
        if (!correspond) {
            continue;
        }
        IdentifiantsUsb ids{lireAttribut(dossierAppareil, "idVendor"),
                            lireAttribut(dossierAppareil, "idProduct")};
        if (!ids.vendorId.isEmpty() && !ids.productId.isEmpty()) {
            return ids;
        }
    }
    return std::nullopt;
}

} // namespace zelvan
