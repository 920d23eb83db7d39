#include "printing/nom_fichier_document.h"

#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// Supplier names are typed and also arrive from other devices: whatever they hold, the
// file name never names a folder, climbs out of one or hides the file.
TEST(NomFichierDocumentTest, ANameBecomesABareFileNameOrTheFallback) {
    struct Cas {
        QString nom;
        QString attendu;
    };
    const QString longNom = QString(90, QLatin1Char('x'));
    for (const Cas& c : {Cas{QStringLiteral("Société / Nord"), QStringLiteral("Société___Nord")},
                         Cas{QStringLiteral(".."), QStringLiteral("fournisseur")},
                         Cas{QStringLiteral("  "), QStringLiteral("fournisseur")},
                         Cas{QString(), QStringLiteral("fournisseur")},
                         Cas{QStringLiteral("a\u0001b"), QStringLiteral("a_b")},
                         Cas{QStringLiteral("../../etc/passwd"), QStringLiteral("etc_passwd")},
                         Cas{QStringLiteral("C:\\Fournisseurs\\Awa"), QStringLiteral("C__Fournisseurs_Awa")},
                         Cas{QStringLiteral(".cache_ Awa  Sarl\t-2"), QStringLiteral("cache__Awa_Sarl_-2")},
                         Cas{QStringLiteral("Ελλάδα 東京 ١٢٣"), QStringLiteral("Ελλάδα_東京_١٢٣")},
                         Cas{longNom, QString(80, QLatin1Char('x'))}}) {
        SCOPED_TRACE(c.nom.toStdString());
        EXPECT_EQ(nomPourNomFichier(c.nom, QStringLiteral("fournisseur")), c.attendu);
    }
}

} // namespace
