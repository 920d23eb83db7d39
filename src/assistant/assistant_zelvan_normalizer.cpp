/*
 * Turns typed French text into lower-case, unaccented words separated by single blanks, then
 * brings each word to a business word where it can. Folding comes first because the synonym and
 * vocabulary tables are written in folded form and would not match accents or capitals. The folded
 * words then go one by one through the synonym table and, failing that, a spelling correction by
 * edit distance. For example "Régler les créances" folds to "regler les creances" and ends as
 * "reglement les creance". The tables are built once and shared read-only by all calls.
 */
#include "assistant/assistant_zelvan_normalizer.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace zelvan {

namespace {

// The accents and ligature the fold knows, and the two apostrophes, which separate words.
// Every other character outside a-z and 0-9 becomes a blank afterwards.
QStringView normaliseurRemplacementAccent(QChar c) {
    switch (c.unicode()) {
    case 0x00E0: // à
    case 0x00E2: // â
    case 0x00E4: // ä
    case 0x00E1: // á
    case 0x00E3: // ã
        return u"a";
    case 0x00E7: // ç
        return u"c";
    case 0x00E9: // é
    case 0x00E8: // è
    case 0x00EA: // ê
    case 0x00EB: // ë
        return u"e";
    case 0x00EE: // î
    case 0x00EF: // ï
        return u"i";
    case 0x00F4: // ô
    case 0x00F6: // ö
        return u"o";
    case 0x00F9: // ù
    case 0x00FB: // û
    case 0x00FC: // ü
        return u"u";
    case 0x0153: // œ
        return u"oe";
    case 0x2019: // ’
    case 0x0027: // '
        return u" ";
    default:
        // A null view tells the caller to keep the character as it is; it differs from the
        // one-blank view returned for apostrophes.
        return {};
    }
}

struct NormaliseurTables {
    // From a folded single word to its business word. Keys must be lower-case, unaccented and free
    // of blanks, since they are looked up one folded token at a time.
    QHash<QString, QString> alias;
    // The words a misspelt token may be corrected to. List each one once: a repeated word would
    // tie with itself and cancel its own corrections. Adding a word close to another can also
    // create ties that leave tokens uncorrected.
    QStringList vocabulaire;
};

const NormaliseurTables& normaliseurTables() {
    // Built on the first call; the language makes this initialisation happen once even if several
    // threads arrive together.
    static const NormaliseurTables tables = [] {
        NormaliseurTables t;
        // Grouped by the business word each form comes to.
        const QList<QPair<const char*, QStringList>> groupes = {
            {"paiement", {"payement", "payer", "paye", "versement", "versements"}},
            {"reglement", {"regler", "regle"}},
            {"proforma", {"proforma"}},
            {"fournisseur", {"fourisseur", "fourisseurs", "fournisseurs"}},
            {"creance", {"creances"}},
            {"client", {"clients", "acheteur"}},
            {"produit", {"produits"}},
            {"vente", {"ventes", "vendre", "vend"}},
            {"achat", {"achats"}},
            {"facture", {"factures"}},
            {"document", {"documents"}},
            {"commande", {"commandes", "commander"}},
            {"lot", {"lots"}},
            {"inventaire", {"inventaires"}},
            {"etiquette", {"etiquettes"}},
            {"peremption", {"peremptions"}},
            {"synchronisation", {"synchroniser", "sync"}},
            {"reapprovisionnement", {"reapprovisionner"}},
            {"sauvegarde", {"sauvegarder"}},
            {"restauration", {"restaurer"}},
            {"reception", {"receptions", "livrer", "livraison", "receptionner", "receptionne"}},
            {"statistique", {"statistiques"}},
            {"rapport", {"rapports"}},
            {"utilisateur", {"utilisateurs"}},
            {"role", {"roles"}},
            {"permission", {"permissions", "autoriser", "permettre"}},
            {"ticket", {"tickets"}},
            {"code", {"codes"}},
            {"operation", {"operations"}},
            {"appareil", {"appareils"}},
            {"modifier", {"corriger", "corrige", "changer"}},
            {"rechercher", {"trouver", "retrouver"}},
            {"perte", {"detruire"}},
            {"partie", {"partiellement"}},
            {"comment", {"coment"}},
        };
        for (const auto& [valeur, cles] : groupes) {
            for (const QString& cle : cles) {
                // Inserting replaces an earlier entry, so a form listed in two groups would come
                // to the later group's word.
                t.alias.insert(cle, QString::fromLatin1(valeur));
            }
        }
        // The order decides between two words at the same distance from a token.
        // clang-format off
        t.vocabulaire = {
            "achat", "ajouter", "appareil", "benefice", "boutique", "caisse", "changer", "client", "code",
            "commande", "conflit", "configurer", "connecter", "consulter", "creer", "creance", "dette",
            "devis", "document", "entreprise", "etablissement", "etiquette", "facture", "financier",
            "fournisseur", "gerer", "impression", "imprimante", "imprimer", "inventaire", "lot", "marge",
            "mouvement", "modifier", "operation", "outbox", "paiement", "peremption", "perte", "produit",
            "proforma", "rapport", "scanner", "serveur", "lan", "reapprovisionnement", "reception",
            "reglement", "rechercher", "releve", "restauration", "role", "sauvegarde", "stock", "statistique",
            "supprimer", "trouver", "detruire", "retrouver", "synchronisation", "tableau", "ticket",
            "utilisateur", "valorisation", "vente", "historique", "horsligne", "motdepasse",
        };
        // clang-format on
        return t;
    }();
    return tables;
}

// The edit distance of a and b when it is at most `borne`; something above `borne`
// otherwise. Two rows over b; a row whose every cell exceeds the bound ends the count.
int normaliseurDistanceBornee(QStringView a, QStringView b, int borne) {
    const qsizetype n = b.size();
    std::vector<int> precedente(static_cast<size_t>(n + 1));
    std::vector<int> courante(static_cast<size_t>(n + 1));
    // Row zero: reaching the first j characters of b from an empty a takes j insertions.
    for (qsizetype j = 0; j <= n; ++j) {
        precedente[static_cast<size_t>(j)] = static_cast<int>(j);
    }
    for (qsizetype i = 1; i <= a.size(); ++i) {
        courante[0] = static_cast<int>(i);
        int minimum = courante[0];
        for (qsizetype j = 1; j <= n; ++j) {
            const int cout = a[i - 1] == b[j - 1] ? 0 : 1;
            const auto u = static_cast<size_t>(j);
            courante[u] = std::min({precedente[u] + 1, courante[u - 1] + 1, precedente[u - 1] + cout});
            minimum = std::min(minimum, courante[u]);
        }
        // Row minimums never decrease, so once one exceeds the bound the final distance must too,
        // and the remaining rows can be skipped.
        if (minimum > borne) {
            return borne + 1;
        }
        // The row just filled becomes the previous one, which is why the result is read from
        // `precedente` after the loop. It also covers an empty a, where row zero already holds the
        // answer.
        std::swap(precedente, courante);
    }
    return precedente[static_cast<size_t>(n)];
}

} // namespace

// The single shared instance lives until the program ends, so callers may keep a reference to it.
const AssistantZelvanNormalizer& AssistantZelvanNormalizer::instance() {
    static const AssistantZelvanNormalizer normaliseur;
    return normaliseur;
}

// Keeps the first `longueurQuestionMax` UTF-16 units of the raw text. The folding methods apply no
// limit themselves, so a caller that wants one cuts the question before normalising it.
QString AssistantZelvanNormalizer::bornerQuestion(const QString& question) {
    return question.size() > longueurQuestionMax ? question.left(longueurQuestionMax) : question;
}

QString AssistantZelvanNormalizer::plier(const QString& text, bool joindre) const {
    // Lower-casing comes before the accent lookup because that table holds lower-case letters
    // only: "É" becomes "é", then "e".
    const QString minuscules = text.toLower();
    QString plie;
    plie.reserve(minuscules.size() + 8);
    for (const QChar c : minuscules) {
        const QStringView remplacement = normaliseurRemplacementAccent(c);
        if (remplacement.isNull()) {
            plie.append(c);
        } else {
            plie.append(remplacement);
        }
    }
    // Before punctuation turns into blanks, so that "pro-forma" stays two words.
    if (joindre) {
        // Any run of white space between the words is accepted. The plain search for "forma" below
        // avoids running the expression on text that cannot match.
        static const QRegularExpression proForma(QStringLiteral("\\bpro\\s+forma\\b"));
        static const QRegularExpression horsLigne(QStringLiteral("\\bhors\\s+ligne\\b"));
        static const QRegularExpression motDePasse(QStringLiteral("\\bmot\\s+de\\s+passe\\b"));
        if (plie.contains(QLatin1String("forma"))) {
            plie.replace(proForma, QStringLiteral("proforma"));
        }
        if (plie.contains(QLatin1String("ligne"))) {
            plie.replace(horsLigne, QStringLiteral("horsligne"));
        }
        if (plie.contains(QLatin1String("passe"))) {
            plie.replace(motDePasse, QStringLiteral("motdepasse"));
        }
    }
    QString resultat;
    resultat.reserve(plie.size());
    bool blancEnAttente = false;
    for (const QChar c : plie) {
        const char16_t u = c.unicode();
        const bool garde = (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
        if (!garde) {
            blancEnAttente = true;
            continue;
        }
        // The blank is written only when a kept character follows, so the result never starts or
        // ends with a blank or holds two in a row. "L'État !" gives "l etat". Splitting into
        // tokens relies on this.
        if (blancEnAttente && !resultat.isEmpty()) {
            resultat.append(QLatin1Char(' '));
        }
        blancEnAttente = false;
        resultat.append(c);
    }
    return resultat;
}

QString AssistantZelvanNormalizer::normalizeLiteral(const QString& text) const {
    return plier(text, true);
}

// Leaves "mot de passe" as three words, where `normalizeLiteral` gives "motdepasse".
QString AssistantZelvanNormalizer::normalizeLiteralWithoutJoins(const QString& text) const {
    return plier(text, false);
}

// Compound words must be joined during folding, since the later step sees one token at a time and
// could not recognise "hors ligne" from its halves.
QString AssistantZelvanNormalizer::normalize(const QString& text) const {
    return normalizeFolded(normalizeLiteral(text));
}

// Expects text already folded, with single blanks; it folds nothing itself. Tokens are replaced
// one for one, so their number and order do not change.
QString AssistantZelvanNormalizer::normalizeFolded(const QString& folded) const {
    if (folded.isEmpty()) {
        return folded;
    }
    QString resultat;
    resultat.reserve(folded.size() + 16);
    qsizetype debut = 0;
    while (debut <= folded.size()) {
        qsizetype fin = folded.indexOf(QLatin1Char(' '), debut);
        if (fin < 0) {
            fin = folded.size();
        }
        if (!resultat.isEmpty()) {
            resultat.append(QLatin1Char(' '));
        }
        resultat.append(normalizeToken(folded.mid(debut, fin - debut)));
        debut = fin + 1;
    }
    return resultat;
}

QStringList AssistantZelvanNormalizer::tokens(const QString& normalized) const {
    // Splitting an empty string would give a list holding one empty token, not an empty list.
    if (normalized.isEmpty()) {
        return {};
    }
    return normalized.split(QLatin1Char(' '));
}

QString AssistantZelvanNormalizer::normalizeToken(const QString& token) const {
    const NormaliseurTables& tables = normaliseurTables();
    if (const auto alias = tables.alias.constFind(token); alias != tables.alias.cend()) {
        return *alias;
    }
    // Short words are too close to one another for a guess, so below five characters only the
    // synonym table can change a token: "paye" still becomes "paiement".
    if (token.size() < 5) {
        return token;
    }
    // This starting value is itself out of reach, because a candidate must be strictly closer.
    // Tokens of five to eight characters therefore allow one error ("fature" gives "facture"), and
    // longer ones two ("synchonisaton" gives "synchronisation").
    int meilleureDistance = token.size() >= 9 ? 3 : 2;
    const QString* meilleur = nullptr;
    for (const QString& mot : tables.vocabulaire) {
        // The length difference bounds the distance from below: a word that far can neither
        // win nor tie.
        if (std::abs(mot.size() - token.size()) > meilleureDistance) {
            continue;
        }
        // Two swapped neighbours count as one error, where the plain edit distance counts two.
        // Without this "prodiut" would not reach "produit", its length allowing a single error.
        const int distance = isAdjacentTransposition(token, mot)
                                 ? 1
                                 : normaliseurDistanceBornee(token, mot, meilleureDistance);
        if (distance < meilleureDistance) {
            meilleur = &mot;
            meilleureDistance = distance;
        } else if (distance == meilleureDistance) {
            // A tie drops the candidate rather than picking one: "dente" is one letter from both
            // "dette" and "vente" and stays as typed. The distance is kept, so only a strictly
            // closer word later in the list can still win.
            meilleur = nullptr;
        }
    }
    if (!meilleur) {
        return token;
    }
    // Some vocabulary words are themselves synonyms, so the corrected word goes through the table
    // again: "chnager" becomes "changer", then "modifier".
    return tables.alias.value(*meilleur, *meilleur);
}

int AssistantZelvanNormalizer::levenshtein(const QString& a, const QString& b) const {
    // The distance never exceeds the longer length, so with this bound the count is never cut
    // short and the result is exact.
    return normaliseurDistanceBornee(a, b, static_cast<int>(std::max(a.size(), b.size())));
}

bool AssistantZelvanNormalizer::isAdjacentTransposition(const QString& a, const QString& b) const {
    if (a.size() != b.size()) {
        return false;
    }
    std::array<qsizetype, 2> differences{};
    int nombre = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            if (nombre == 2) {
                return false;
            }
            differences[static_cast<size_t>(nombre++)] = i;
        }
    }
    // Exactly two differing positions, side by side, are required; identical words have none and
    // give false. The final comparison then checks that the two characters are really exchanged,
    // not just both different.
    if (nombre != 2 || differences[1] != differences[0] + 1) {
        return false;
    }
    const qsizetype i = differences[0];
    return a[i] == b[i + 1] && a[i + 1] == b[i];
}

} // namespace zelvan
