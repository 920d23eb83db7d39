#pragma once

#include "supplier_accounts/releve_fournisseur.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zelvan {

struct Entreprise;
struct Etablissement;

// A statement's PDF made for one action (preview, share) and dropped after it.
struct ReleveFournisseurPdf {
    QByteArray bytes;
    QString nomFichier;
};

// A supplier's account statement on A4 pages with 2 cm margins: the shop at the top of every
// page, the supplier and the period, the four balances, every operation in a table whose
// header comes back on each page, the open debts, the warnings and two signature captions.
// The texts follow the application's language setting at each call; stored texts are
// written as plain text.
class ReleveFournisseurPdfService {
public:
    static constexpr double marge = 56.69;

    // `emission` is the moment printed as the issue time.
    QByteArray generer(const ReleveCompteFournisseur& releve, const Entreprise& entreprise,
                       const Etablissement& etablissement, const QDateTime& emission) const;

    // "Toutes les opérations" without bounds; else the start (or "Origine"), `separateur`
    // and the end (or "Aujourd’hui"), dates as dd/MM/yyyy.
    static QString textePeriode(const ReleveCompteFournisseur& releve, const QString& separateur);
    // "releve_" and the supplier's name made a bare file name, then ".pdf".
    static QString nomFichier(const ReleveCompteFournisseur& releve);
};

} // namespace zelvan
