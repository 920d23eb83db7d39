/*
 * Turns lots into what the screens display and checks what is typed about them. Typed numbers all
 * go through lireNombre, which yields nothing for unreadable text; the error functions build on it
 * and return an empty string when the input is accepted. Badges rely on the lot's stored status,
 * refined by the number of days left before expiry.
 */
#include "stock/ui/affichage_lots.h"

#include "stock/pilotage_peremption.h"
#include "stock/texte_quantite_lot.h"
#include "ui/theme/display_formats.h"

#include <cmath>

namespace zelvan {

namespace {
// Any language other than exactly "en" gets the French text.
QString selon(const QString& langue, const QString& francais, const QString& anglais) {
    return langue == QLatin1String("en") ? anglais : francais;
}

// False for NaN but true for infinity, which lireNombre has already discarded.
bool entier(double valeur) {
    return valeur == std::round(valeur);
}
} // namespace

QString AffichageLots::quantite(double valeur) {
    return texteQuantiteLot(valeur);
}

QString AffichageLots::montant(double valeur) {
    // An infinite or NaN amount is displayed as 0.
    return DisplayFormats::montant(std::isfinite(valeur) ? std::round(valeur) : 0.0);
}

QString AffichageLots::date(const QDateTime& valeur) {
    return valeur.toString(QStringLiteral("dd/MM/yyyy"));
}

QString AffichageLots::dateHeure(const QDateTime& valeur) {
    return valeur.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

std::optional<double> AffichageLots::lireNombre(const QString& texte) {
    QString propre = texte.trimmed();
    // "2,5" reads as 2.5, but "1.234,5" becomes "1.234.5" and is not a number.
    propre.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double valeur = propre.toDouble(&ok);
    // Qt also parses "inf" and "nan", hence the second test.
    if (!ok || !std::isfinite(valeur)) {
        return std::nullopt;
    }
    return valeur;
}

QString AffichageLots::libelleTypePerte(TypePerteStock type, const QString& langue) {
    return type == TypePerteStock::peremption
               ? selon(langue, QStringLiteral("Péremption"), QStringLiteral("Expiration"))
               : QStringLiteral("Destruction");
}

double AffichageLots::quantiteRetrait(const QString& texte) {
    // Unreadable text counts as 0, which erreurQuantiteRetrait refuses as not positive.
    return lireNombre(texte).value_or(0.0);
}

QString AffichageLots::erreurQuantiteRetrait(const QString& texte, double disponible, const QString& langue) {
    const double valeur = quantiteRetrait(texte);
    if (!(valeur > 0)) {
        return selon(langue, QStringLiteral("Saisissez une quantité strictement positive."),
                     QStringLiteral("Enter a strictly positive quantity."));
    }
    // A withdrawal takes whole units only: from a lot of 2.5, at most 2 can be withdrawn. This
    // test precedes the stock test, so 3.5 gets the whole-number message.
    if (!entier(valeur)) {
        return selon(langue, QStringLiteral("La quantité doit être un nombre entier."),
                     QStringLiteral("The quantity must be a whole number."));
    }
    if (valeur > disponible) {
        return selon(langue, QStringLiteral("Quantité supérieure au stock du lot."),
                     QStringLiteral("Quantity exceeds the batch stock."));
    }
    return {};
}

QString AffichageLots::erreurQuantiteLot(const QString& texte, const QString& langue) {
    const auto valeur = lireNombre(texte);
    if (!valeur || !(*valeur > 0) || !entier(*valeur)) {
        return selon(langue, QStringLiteral("Saisissez une quantité strictement positive."),
                     QStringLiteral("Enter a strictly positive quantity."));
    }
    return {};
}

QString AffichageLots::erreurPrixLot(const QString& texte, const QString& langue) {
    const auto valeur = lireNombre(texte);
    // Zero and decimals are accepted.
    if (!valeur || *valeur < 0) {
        return selon(langue, QStringLiteral("Saisissez un prix positif ou nul."),
                     QStringLiteral("Enter a positive price or zero."));
    }
    return {};
}

std::optional<double> AffichageLots::nouvelleQuantiteLot(const QString& texte) {
    const auto valeur = lireNombre(texte);
    // Doubling tests the half-unit grid: 2.5 gives 5 and passes, 2.3 gives 4.6 and does not. Zero
    // is allowed, unlike in erreurQuantiteLot.
    if (!valeur || *valeur < 0 || !entier(*valeur * 2)) {
        return std::nullopt;
    }
    // -0 reads as 0.
    return *valeur + 0.0;
}

QString AffichageLots::erreurNouvelleQuantiteLot(const QString& texte, const QString& langue) {
    // Tests presence, not value, so a quantity of 0 raises no error.
    if (nouvelleQuantiteLot(texte)) {
        return {};
    }
    return selon(langue, QStringLiteral("Saisissez une quantité positive ou nulle, par demi-unités."),
                 QStringLiteral("Enter zero or more, in half units."));
}

bool AffichageLots::peremptionProche(const Lot& lot, const QDate& aujourdhui) {
    if (lot.statut != QLatin1String("actif")) {
        return false;
    }
    const auto jours = PilotagePeremption::joursAvantPeremption(
        lot.datePeremption, QDateTime(aujourdhui, QTime(0, 0), Qt::LocalTime));
    // Both ends count: 0 and 30 days are near, 31 is not, and a lot with no day count never is.
    return jours && *jours >= 0 && *jours <= 30;
}

AffichageLots::Badge AffichageLots::badge(const Lot& lot, const QDate& aujourdhui, const QString& langue) {
    if (lot.statut == QLatin1String("epuise")) {
        return {selon(langue, QStringLiteral("Épuisés"), QStringLiteral("Depleted")), gris()};
    }
    if (lot.statut == QLatin1String("expire")) {
        return {selon(langue, QStringLiteral("Expirés"), QStringLiteral("Expired")), rouge()};
    }
    // Must come before the "actif" test, since a lot near expiry is also active and would
    // otherwise show green.
    if (peremptionProche(lot, aujourdhui)) {
        return {selon(langue, QStringLiteral("Péremption proche"), QStringLiteral("Expiring soon")),
                orange()};
    }
    if (lot.statut == QLatin1String("actif")) {
        return {selon(langue, QStringLiteral("Actif"), QStringLiteral("Active")), vert()};
    }
    // An unknown status is displayed as stored.
    return {lot.statut, vert()};
}

// Works on a copy; `opacite` runs from 0 (transparent) to 1 (opaque).
QColor AffichageLots::attenuee(const QColor& couleur, double opacite) {
    QColor c = couleur;
    c.setAlphaF(static_cast<float>(opacite));
    return c;
}

} // namespace zelvan
