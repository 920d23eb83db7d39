/*
 * Turns the raw text of one scan into GS1 elements and decodes the values taken from them.
 * `analyser` trims the reading, then uses the bracket splitter, the length splitter or neither;
 * both splitters fill the same map from identifier to text, and the result's optional fields are
 * read from that map. Nothing is kept between calls but constant patterns, and `decoderDate` and
 * `formesGtin` can be called on their own.
 */
#include "catalogue/gs1_parser_service.h"

#include "catalogue/code_produit_service.h"

#include <QHash>
#include <QRegularExpression>

namespace zelvan {

namespace {

// ASCII 29, which ends an element of variable length. `trimmed` does not count it as white space,
// so it survives the trimming in `analyser`.
const QChar kSeparateurGroupe(0x1D);

// The prefixes of GS1 DataMatrix, GS1-128 and GS1 QR readings. Each is three characters long,
// which `mid(3)` in `analyser` relies on.
bool commenceParIdentifiantSymbologie(const QString& texte) {
    return texte.startsWith(QStringLiteral("]d2")) || texte.startsWith(QStringLiteral("]C1")) ||
           texte.startsWith(QStringLiteral("]Q3"));
}

// ASCII digits only, where `QChar::isDigit` would also accept the digits of other scripts. Empty
// text gives false.
bool chiffres(QStringView texte) {
    for (const QChar c : texte) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return !texte.isEmpty();
}

// A product barcode that a shop scans every day: such a reading is never split into
// elements, even when its digits happen to begin like an identifier ("17...").
bool codeArticleValide(const QString& texte) {
    if (!chiffres(texte)) {
        return false;
    }
    const QString type = CodeProduitService::detecterTypeCode(texte);
    if (type != QStringLiteral("EAN13") && type != QStringLiteral("EAN8") &&
        type != QStringLiteral("UPC_A")) {
        return false;
    }
    // A refusal by exception only means that the reading is no product barcode, so it ends here as
    // a plain false.
    try {
        CodeProduitService::validerCode(texte, type);
        return true;
    } catch (...) {
        return false;
    }
}

using Elements = QHash<QString, QString>;

// A value runs from the end of its marker to the start of the next one: in "(17)251231(10)AB12"
// the second match closes 17 with "251231" and the final `fermer` closes 10 with "AB12". Text
// before the first marker is ignored, and a repeated identifier keeps its last value.
Elements decouperEntreCrochets(const QString& lecture) {
    static const QRegularExpression marqueur(QStringLiteral(R"(\((01|10|17|21)\))"));
    Elements elements;
    QString identifiant;
    qsizetype debutValeur = -1;
    const auto fermer = [&](qsizetype fin) {
        if (debutValeur < 0) {
            return;
        }
        QString valeur = lecture.mid(debutValeur, fin - debutValeur);
        valeur.remove(kSeparateurGroupe);
        elements.insert(identifiant, valeur.trimmed());
    };
    auto it = marqueur.globalMatch(lecture);
    while (it.hasNext()) {
        const auto trouve = it.next();
        fermer(trouve.capturedStart());
        identifiant = trouve.captured(1);
        debutValeur = trouve.capturedEnd();
    }
    fermer(lecture.size());
    return elements;
}

// Walks the text with `position` on the next identifier. For "01" and 14 digits, "17251231",
// "10AB12", a separator and "21X9", it goes 0, 16, 24, 31, 35.
Elements decouperParLongueurs(const QString& corps) {
    Elements elements;
    qsizetype position = 0;
    while (corps.size() - position >= 2) {
        // A separator may also lead the text or follow an element of fixed length; it is skipped
        // so that it is not read as half of an identifier.
        if (corps.at(position) == kSeparateurGroupe) {
            ++position;
            continue;
        }
        const QString identifiant = corps.mid(position, 2);
        position += 2;
        if (identifiant == QStringLiteral("01") || identifiant == QStringLiteral("17")) {
            const qsizetype longueur = identifiant == QStringLiteral("01") ? 14 : 6;
            // A truncated element ends the split; the elements already found are kept.
            if (corps.size() - position < longueur) {
                break;
            }
            elements.insert(identifiant, corps.mid(position, longueur));
            position += longueur;
        } else if (identifiant == QStringLiteral("10") || identifiant == QStringLiteral("21")) {
            const qsizetype separateur = corps.indexOf(kSeparateurGroupe, position);
            const qsizetype fin = separateur < 0 ? corps.size() : separateur;
            elements.insert(identifiant, corps.mid(position, fin - position));
            position = separateur < 0 ? corps.size() : separateur + 1;
        } else {
            // The length of an unknown identifier's value is not known here, so the start of the
            // next element cannot be found.
            break;
        }
    }
    return elements;
}

std::optional<QString> texteOuAbsent(const Elements& elements, const QString& identifiant) {
    const auto it = elements.constFind(identifiant);
    if (it == elements.constEnd()) {
        return std::nullopt;
    }
    const QString valeur = it->trimmed();
    if (valeur.isEmpty()) {
        return std::nullopt;
    }
    return valeur;
}

} // namespace

std::optional<QDate> Gs1ParserService::decoderDate(const QString& valeur) {
    // The digits are checked first because `toInt` would also accept a sign, as in "+1".
    if (valeur.size() != 6 || !chiffres(valeur)) {
        return std::nullopt;
    }
    const int annee = 2000 + valeur.mid(0, 2).toInt();
    const int mois = valeur.mid(2, 2).toInt();
    const int jour = valeur.mid(4, 2).toInt();
    if (mois < 1 || mois > 12) {
        return std::nullopt;
    }
    // Handled after the month check, so `premier` is a real date: "240200" gives 29 February 2024.
    if (jour == 0) {
        const QDate premier(annee, mois, 1);
        return QDate(annee, mois, premier.daysInMonth());
    }
    const QDate date(annee, mois, jour);
    if (!date.isValid()) {
        return std::nullopt;
    }
    return date;
}

QStringList Gs1ParserService::formesGtin(const QString& gtin) {
    const QString lu = gtin.trimmed();
    if (lu.isEmpty()) {
        return {};
    }
    QStringList formes{lu};
    if (lu.size() != 14 || !chiffres(lu)) {
        return formes;
    }
    // "03012345678900" adds only "3012345678900", as its second digit is not zero;
    // "00000012345670" adds its 13-, 12- and 8-digit forms.
    for (const int longueur : {13, 12, 8}) {
        const qsizetype zeros = lu.size() - longueur;
        if (QStringView(lu).left(zeros).count(QLatin1Char('0')) == zeros) {
            formes << lu.right(longueur);
        }
    }
    return formes;
}

Gs1ScanResult Gs1ParserService::analyser(const QString& lecture) {
    Gs1ScanResult resultat;
    const QString brut = lecture.trimmed();
    if (brut.isEmpty()) {
        return resultat;
    }
    resultat.brut = brut;

    static const QRegularExpression marqueur(QStringLiteral(R"(\((01|10|17|21)\))"));
    const bool entreCrochets = marqueur.match(brut).hasMatch();
    const bool identifiantSymbologie = commenceParIdentifiantSymbologie(brut);
    const QString corps = identifiantSymbologie ? brut.mid(3) : brut;
    // Only what announces itself as GS1 is split by lengths: a symbology identifier, a
    // group separator, or "01" with its fourteen digits. A plain product barcode whose
    // digits begin with "17" or "01" stays a product barcode.
    const bool sansCrochets =
        !codeArticleValide(corps) && (identifiantSymbologie || brut.contains(kSeparateurGroupe) ||
                                      (corps.startsWith(QStringLiteral("01")) && corps.size() >= 16 &&
                                       chiffres(QStringView(corps).mid(2, 14))));

    Elements elements;
    // Brackets take precedence, even behind a symbology identifier. When neither splitter applies,
    // the map stays empty and only `brut` is filled.
    if (entreCrochets) {
        elements = decouperEntreCrochets(brut);
    } else if (sansCrochets) {
        elements = decouperParLongueurs(corps);
    }
    resultat.gtin = texteOuAbsent(elements, QStringLiteral("01"));
    resultat.numeroLot = texteOuAbsent(elements, QStringLiteral("10"));
    resultat.numeroSerie = texteOuAbsent(elements, QStringLiteral("21"));
    // A date that cannot be decoded leaves this field absent without affecting the others.
    if (const auto date = elements.constFind(QStringLiteral("17")); date != elements.constEnd()) {
        resultat.datePeremption = decoderDate(date->trimmed());
    }
    return resultat;
}

} // namespace zelvan
