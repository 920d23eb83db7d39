#include "catalogue/code_produit_service.h"

#include "catalogue/code_produit_exception.h"

namespace zelvan {

namespace {

bool chiffresAscii(const QString& texte) {
    if (texte.isEmpty()) {
        return false;
    }
    for (const QChar c : texte) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

bool caractereCode39(QChar c) {
    static const QString autorises = QStringLiteral(" .-/$+%");
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           autorises.contains(c);
}

bool code39(const QString& texte) {
    if (texte.isEmpty() || texte.size() > 43) {
        return false;
    }
    for (const QChar c : texte) {
        if (!caractereCode39(c)) {
            return false;
        }
    }
    return true;
}

bool asciiImprimable(const QString& texte, int longueurMax) {
    if (texte.isEmpty() || texte.size() > longueurMax) {
        return false;
    }
    for (const QChar c : texte) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) {
            return false;
        }
    }
    return true;
}

// Characters as a reader counts them: a letter outside the basic plane is one, not two.
qsizetype nombreCaracteres(const QString& texte) {
    return texte.toUcs4().size();
}

// GS1 modulo 10 over the digits before the check digit: from the rightmost, weights 3, 1, 3...
int cleGs1(QStringView chiffres) {
    int somme = 0;
    bool poidsTrois = true;
    for (qsizetype i = chiffres.size() - 1; i >= 0; --i) {
        const int valeur = chiffres.at(i).unicode() - '0';
        somme += poidsTrois ? 3 * valeur : valeur;
        poidsTrois = !poidsTrois;
    }
    return (10 - somme % 10) % 10;
}

} // namespace

const QStringList& CodeProduitService::typesCode() {
    static const QStringList types{QStringLiteral("EAN13"),   QStringLiteral("EAN8"),   QStringLiteral("UPC_A"),
                                   QStringLiteral("CODE128"), QStringLiteral("CODE39"), QStringLiteral("QR"),
                                   QStringLiteral("INTERNE"), QStringLiteral("AUTRE")};
    return types;
}

const QStringList& CodeProduitService::sources() {
    static const QStringList sources{QStringLiteral("FABRICANT"), QStringLiteral("FOURNISSEUR"),
                                     QStringLiteral("INTERNE"), QStringLiteral("IMPORTE"),
                                     QStringLiteral("MANUEL")};
    return sources;
}

QString CodeProduitService::normaliserCode(const QString& code, const std::optional<QString>& typeCode) {
    QString texte = code.trimmed();
    if (texte.size() >= 3) {
        for (const auto& identifiant : {QStringLiteral("]d2"), QStringLiteral("]C1"), QStringLiteral("]Q3")}) {
            if (texte.startsWith(identifiant)) {
                texte.remove(0, 3);
                break;
            }
        }
    }
    QString sansControle;
    sansControle.reserve(texte.size());
    for (const QChar c : texte) {
        if (c.unicode() > 0x1F && c.unicode() != 0x7F) {
            sansControle.append(c);
        }
    }
    if (typeCode == QStringLiteral("QR")) {
        return sansControle.trimmed();
    }
    QString compact;
    compact.reserve(sansControle.size());
    for (const QChar c : sansControle) {
        if (!c.isSpace()) {
            compact.append(c);
        }
    }
    return compact.toUpper();
}

QString CodeProduitService::detecterTypeCode(const QString& code) {
    const QString normalise = normaliserCode(code);
    if (normalise.isEmpty()) {
        return QStringLiteral("AUTRE");
    }
    if (normalise.startsWith(QStringLiteral("ZSP-"))) {
        return QStringLiteral("INTERNE");
    }
    if (chiffresAscii(normalise)) {
        switch (normalise.size()) {
        case 13:
            return QStringLiteral("EAN13");
        case 8:
            return QStringLiteral("EAN8");
        case 12:
            return QStringLiteral("UPC_A");
        default:
            break;
        }
    }
    if (code39(normalise)) {
        return QStringLiteral("CODE39");
    }
    if (asciiImprimable(normalise, 120)) {
        return QStringLiteral("CODE128");
    }
    return QStringLiteral("QR");
}

void CodeProduitService::validerCode(const QString& code, const QString& typeCode) {
    if (!typesCode().contains(typeCode)) {
        throw CodeProduitException(QStringLiteral("Type de code non reconnu."));
    }
    const QString normalise = normaliserCode(code, typeCode);
    if (normalise.isEmpty()) {
        throw CodeProduitException(QStringLiteral("Le code ne peut pas être vide."));
    }
    if (typeCode == QStringLiteral("EAN13")) {
        if (!verifierCleEan13(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code EAN-13 ou sa clé de contrôle est invalide."));
        }
    } else if (typeCode == QStringLiteral("EAN8")) {
        if (normalise.size() != 8 || !verifierCleEan(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code EAN-8 ou sa clé de contrôle est invalide."));
        }
    } else if (typeCode == QStringLiteral("UPC_A")) {
        if (normalise.size() != 12 || !verifierCleEan(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code UPC-A ou sa clé de contrôle est invalide."));
        }
    } else if (typeCode == QStringLiteral("CODE39")) {
        if (!code39(normalise)) {
            throw CodeProduitException(QStringLiteral("Le code Code 39 est invalide."));
        }
    } else if (typeCode == QStringLiteral("CODE128") || typeCode == QStringLiteral("INTERNE")) {
        if (!asciiImprimable(normalise, 120)) {
            throw CodeProduitException(
                QStringLiteral("Le code doit contenir de 1 à 120 caractères imprimables."));
        }
    } else if (typeCode == QStringLiteral("QR")) {
        if (nombreCaracteres(normalise) > 512) {
            throw CodeProduitException(QStringLiteral("Le contenu QR ne peut pas dépasser 512 caractères."));
        }
    } else if (nombreCaracteres(normalise) > 120) {
        throw CodeProduitException(QStringLiteral("Le code est trop long."));
    }
}

bool CodeProduitService::verifierCleEan13(const QString& code) {
    return code.size() == 13 && verifierCleEan(code);
}

int CodeProduitService::calculerCleEan13(const QString& douzeChiffres) {
    if (douzeChiffres.size() != 12 || !chiffresAscii(douzeChiffres)) {
        throw CodeProduitException(QStringLiteral("Douze chiffres sont requis pour calculer une clé EAN-13."));
    }
    return cleGs1(douzeChiffres);
}

bool CodeProduitService::verifierCleEan(const QString& code) {
    if (code.size() < 2 || !chiffresAscii(code)) {
        return false;
    }
    const QStringView vue(code);
    return cleGs1(vue.first(code.size() - 1)) == code.back().unicode() - '0';
}

} // namespace zelvan
