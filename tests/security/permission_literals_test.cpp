#include "core/permissions_application.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <gtest/gtest.h>

using namespace zelvan;

namespace {

// A permission code written as a literal in the sources, where it is checked or listed.
struct CodeEcrit {
    QString fichier;
    int ligne = 0;
    QString code;
};

// The text with its comments blanked (newlines kept, so that offsets still give lines) and
// its string literals left as they are.
QString sansCommentaires(const QString& texte) {
    QString sortie = texte;
    enum class Etat { Code, Ligne, Bloc, Chaine, Caractere } etat = Etat::Code;
    for (qsizetype i = 0; i < sortie.size(); ++i) {
        const QChar c = sortie.at(i);
        const QChar suivant = i + 1 < sortie.size() ? sortie.at(i + 1) : QChar();
        switch (etat) {
        case Etat::Code:
            if (c == u'/' && suivant == u'/') {
                etat = Etat::Ligne;
                sortie[i] = u' ';
            } else if (c == u'/' && suivant == u'*') {
                etat = Etat::Bloc;
                sortie[i] = u' ';
            } else if (c == u'"') {
                etat = Etat::Chaine;
            } else if (c == u'\'') {
                etat = Etat::Caractere;
            }
            break;
        case Etat::Ligne:
            if (c == u'\n') {
                etat = Etat::Code;
            } else {
                sortie[i] = u' ';
            }
            break;
        case Etat::Bloc:
            if (c == u'*' && suivant == u'/') {
                sortie[i] = u' ';
                sortie[i + 1] = u' ';
                ++i;
                etat = Etat::Code;
            } else if (c != u'\n') {
                sortie[i] = u' ';
            }
            break;
        case Etat::Chaine:
        case Etat::Caractere:
            if (c == u'\\') {
                ++i;
            } else if ((etat == Etat::Chaine && c == u'"') || (etat == Etat::Caractere && c == u'\'') ||
                       c == u'\n') {
                etat = Etat::Code;
            }
            break;
        }
    }
    return sortie;
}

// The offset just past the bracket that closes the one at `ouvrante`, strings skipped.
qsizetype fermeture(const QString& texte, qsizetype ouvrante) {
    const QChar ouvre = texte.at(ouvrante);
    const QChar ferme = ouvre == u'(' ? u')' : u'}';
    int profondeur = 0;
    bool chaine = false;
    for (qsizetype i = ouvrante; i < texte.size(); ++i) {
        const QChar c = texte.at(i);
        if (chaine) {
            if (c == u'\\') {
                ++i;
            } else if (c == u'"') {
                chaine = false;
            }
        } else if (c == u'"') {
            chaine = true;
        } else if (c == ouvre) {
            ++profondeur;
        } else if (c == ferme && --profondeur == 0) {
            return i + 1;
        }
    }
    return texte.size();
}

int ligneDe(const QString& texte, qsizetype position) {
    return static_cast<int>(QStringView(texte).first(position).count(u'\n')) + 1;
}

// Every literal that names a permission code in `source`:
//  - any dotted word pair in the arguments of a check (`exiger`, `peut`, `exigerUneDe`, a
//    `PermissionGuard`) or in the `permissions` / `unePermissionParmi` list of an entry;
//  - anywhere else, a dotted word pair whose first word is a module of the catalogue (the
//    constants a service checks through), so that settings keys and file names stay out.
QList<CodeEcrit> codesEcrits(const QString& fichier, const QString& source, const QSet<QString>& modules) {
    static const QRegularExpression appel(QStringLiteral(
        R"(\b(?:exiger|peut|exigerUneDe|PermissionGuard)\s*\(|\.(?:permissions|unePermissionParmi)\s*=\s*\{)"));
    static const QRegularExpression litteral(QStringLiteral(R"re("([^"\\\n]*)")re"));
    static const QRegularExpression forme(QStringLiteral(R"(^([A-Za-z_]+)\.([A-Za-z_]+)$)"));

    const QString texte = sansCommentaires(source);
    QList<QPair<qsizetype, qsizetype>> portees;
    for (auto it = appel.globalMatch(texte); it.hasNext();) {
        const auto m = it.next();
        const qsizetype ouvrante = m.capturedEnd() - 1;
        portees.append({ouvrante, fermeture(texte, ouvrante)});
    }
    QList<CodeEcrit> trouves;
    for (auto it = litteral.globalMatch(texte); it.hasNext();) {
        const auto m = it.next();
        const QString contenu = m.captured(1);
        const auto f = forme.match(contenu);
        if (!f.hasMatch()) {
            continue;
        }
        const qsizetype debut = m.capturedStart();
        const bool dansUnControle = std::any_of(portees.cbegin(), portees.cend(), [debut](const auto& p) {
            return debut > p.first && debut < p.second;
        });
        if (dansUnControle || modules.contains(f.captured(1))) {
            trouves.append({fichier, ligneDe(texte, debut), contenu});
        }
    }
    return trouves;
}

QSet<QString> modulesDuCatalogue() {
    QSet<QString> modules;
    for (const PermissionSysteme& p : PermissionsApplication::catalogue()) {
        modules.insert(p.module);
    }
    return modules;
}

QStringList inconnus(const QList<CodeEcrit>& codes) {
    QStringList sortie;
    for (const CodeEcrit& c : codes) {
        if (!PermissionsApplication::estCodePermission(c.code)) {
            sortie << QStringLiteral("%1:%2: %3").arg(c.fichier).arg(c.ligne).arg(c.code);
        }
    }
    return sortie;
}

} // namespace

TEST(PermissionLiterals, TheScanFindsTheCodesOfChecksAndListsAndNothingElse) {
    struct Cas {
        const char* nom;
        QString source;
        QStringList attendus; // the codes found, in order
    };
    const QList<Cas> cas{
        {"a check", R"(m_securite.exiger(QStringLiteral("ventes.creer"));)", {"ventes.creer"}},
        {"a typo in a check", R"(if (s.peut(QStringLiteral("ventes.creerr"))) {})", {"ventes.creerr"}},
        {"a non-code in a check", R"(peut("boutique.nom"))", {"boutique.nom"}},
        {"a ternary guard",
         R"(new PermissionGuard(m ? QStringLiteral("utilisateurs.modifier") : QStringLiteral("utilisateurs.creer"), w, s);)",
         {"utilisateurs.modifier", "utilisateurs.creer"}},
        {"an entry's lists",
         "Entree e{.permissions = {QStringLiteral(\"lots.voir\")},\n .unePermissionParmi = "
         "{QStringLiteral(\"a.b\")}};",
         {"lots.voir", "a.b"}},
        {"a constant of a catalogue module",
         R"(const QString kModifier = QStringLiteral("parametres.modifer");)",
         {"parametres.modifer"}},
        {"a settings key outside a check", R"(lire(QStringLiteral("boutique.nom"));)", {}},
        {"a file name", R"(QStringLiteral("zelvan_stock.db"))", {}},
        {"a commented check", "// exiger(\"ventes.creerr\")\n/* peut(\"a.b\") */ x();", {}},
        {"a sentence", R"(exiger(QStringLiteral("Une phrase. Deux.")))", {}},
        {"a module name alone", R"(peut(QStringLiteral("ventes")))", {}},
    };
    const QSet<QString> modules = modulesDuCatalogue();
    for (const Cas& c : cas) {
        QStringList obtenus;
        for (const CodeEcrit& e : codesEcrits(QStringLiteral("f.cpp"), c.source, modules)) {
            obtenus << e.code;
        }
        EXPECT_EQ(obtenus, c.attendus) << c.nom;
    }
    const auto lignes =
        codesEcrits(QStringLiteral("f.cpp"), QStringLiteral("\n\nexiger(\"ventes.creer\");"), modules);
    ASSERT_EQ(lignes.size(), 1);
    EXPECT_EQ(lignes.first().ligne, 3);
}

TEST(PermissionLiterals, EveryCodeWrittenInTheSourcesIsInTheCatalogue) {
    const QDir racine(QStringLiteral(ZELVAN_DOSSIER_SOURCES));
    ASSERT_TRUE(racine.exists()) << racine.path().toStdString();
    const QSet<QString> modules = modulesDuCatalogue();
    QList<CodeEcrit> codes;
    QDirIterator it(racine.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString chemin = it.next();
        // The assistant's procedure table and its comprehension name procedures "module.action" too,
        // and its proactive service names its insights "domain.rule".
        if (chemin.endsWith(QStringLiteral("assistant/assistant_zelvan_procedures_data.cpp")) ||
            chemin.endsWith(QStringLiteral("assistant/assistant_zelvan_comprehension_service.cpp")) ||
            chemin.endsWith(QStringLiteral("assistant/assistant_zelvan_proactive_service.cpp"))) {
            continue;
        }
        QFile fichier(chemin);
        ASSERT_TRUE(fichier.open(QIODevice::ReadOnly)) << chemin.toStdString();
        codes += codesEcrits(racine.relativeFilePath(chemin), QString::fromUtf8(fichier.readAll()), modules);
    }
    // The pages, entries and services name well over a hundred codes: far fewer means the
    // scan no longer sees them.
    EXPECT_GT(codes.size(), 100);
    EXPECT_EQ(inconnus(codes), QStringList());
}
