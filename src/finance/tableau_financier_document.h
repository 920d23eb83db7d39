#pragma once

#include "finance/comparaison_financiere.h"
#include "finance/serie_financiere.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zelvan {

class EnterpriseContextService;
class DatabaseHelper;
class PermissionAuthorizer;

// One file of the financial dashboard, built whole in memory on the database worker before
// it is handed over on the UI thread; the period label and the language it was built in go
// with it into the share's texts and the audit entry.
struct FichierTableauFinancier {
    QByteArray octets;
    QString nomFichier;
    QString mime;
    QString libellePeriode;
    bool francais = true;
};

// What both documents print around the figures: who, which period, which currency, when,
// every text already rid of what XML or a PDF cannot show.
struct EnteteTableauFinancier {
    QString entreprise;
    // Trimmed; empty when the establishment has no name.
    QString etablissement;
    // Trimmed; "FCFA" when blank.
    QString devise;
    QString periode;
    QDateTime genereLe;
    bool francais = true;
};

// The steps both dashboard documents take before composing anything.
struct DocumentTableauFinancier {
    // The dashboard's three rights, in the order they are checked: the first one missing
    // throws PermissionRefuseeException.
    static void exigerDroits(PermissionAuthorizer& autorisations);
    // Refuses a series that was not read for the comparison's current range: the figures of
    // one period would otherwise be printed beside the curve of another.
    static void verifierPlage(const ComparaisonFinanciere& comparaison, const SerieFinanciereResultat& serie);
    static QString messagePlage() {
        return QStringLiteral("Les figures exportées ne correspondent pas à la période affichée.");
    }
    // The header's texts: the active enterprise and establishment, the currency (trimmed,
    // "FCFA" when blank), the period label and the moment, each without XML-invalid characters.
    static EnteteTableauFinancier entete(EnterpriseContextService& contexte, DatabaseHelper& database,
                                         const QString& devise, const QString& libellePeriode,
                                         const QDateTime& maintenant, bool francais);
    static QString devise(const QString& devise);
    // YYYY-MM-DD of the current period's first and last days, joined by "_".
    static QString joursFichier(const SyntheseFinanciere& actuelle);
    // The French text or the English one.
    static QString selon(bool francais, const char* fr, const char* en) {
        return QString::fromUtf8(francais ? fr : en);
    }
};

} // namespace zelvan
