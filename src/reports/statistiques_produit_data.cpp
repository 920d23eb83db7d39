/*
 * Turns one row of a product's sales or purchases into a MouvementProduitStatistique, whether it
 * comes as a map keyed by name or as a row stepped through a query. Both ways end in the same
 * template and differ in the function that fetches a field. For stepped rows, the column positions
 * are resolved once by Positions::depuis and must be passed with rows of that same query. The
 * lire… readers turn null, missing or mistyped values into defaults, so one bad cell does not lose
 * the movement.
 */
#include "reports/statistiques_produit_data.h"

#include "core/database_executor.h"
#include "core/date_iso.h"
#include "core/texte_decimal.h"
#include "core/valeur_ligne.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvan {

namespace {

bool estReelMouvement(const QVariant& valeur) {
    return valeur.typeId() == QMetaType::Double || valeur.typeId() == QMetaType::Float;
}

// The whole part of a decimal, held within the integers a count can take.
qint64 partieEntiereMouvement(double valeur) {
    if (!std::isfinite(valeur)) {
        return 0;
    }
    // Just under 2^63, about 9.223e18, since converting a double outside the integer's range is
    // undefined. Truncation goes toward zero: -3.7 gives -3.
    constexpr double borne = 9.2e18;
    return static_cast<qint64>(std::clamp(std::trunc(valeur), -borne, borne));
}

// The values a movement is read from, under the names its rows give them.
enum class ChampMouvement {
    reference,
    date,
    quantiteX2,
    prixUnitaire,
    montant,
    benefice,
    tiers,
    modePaiement,
    statut
};
// Same order as ChampMouvement, whose values index this array and the slots of
// Positions::colonnes. A new field has to take the same place in both lists, and the number of
// slots has to follow.
constexpr const char* nomsChampsMouvement[] = {"reference",    "date",         "quantiteX2",
                                               "prixUnitaire", "montant",      "benefice",
                                               "tiers",        "modePaiement", "statut"};

// One reading for a map and for a stepped row: `valeur(champ)` is the value of that field.
template <typename Valeur>
MouvementProduitStatistique lireMouvement(const Valeur& valeur, TypeMouvementProduitStatistique type) {
    using M = MouvementProduitStatistique;
    using C = ChampMouvement;
    M m;
    m.type = type;
    m.reference = M::lireTexte(valeur(C::reference));
    m.date = M::lireDate(valeur(C::date));
    // The value read is halved and an odd one rounds up: 4 gives 2, 5 gives 3.
    m.quantite = (M::lireEntier(valeur(C::quantiteX2)) + 1) / 2;
    m.prixUnitaire = M::lireDecimal(valeur(C::prixUnitaire));
    m.montant = M::lireDecimal(valeur(C::montant));
    // A purchase leaves the profit as constructed. For a sale, the nullable reader keeps an
    // unknown profit apart from a profit of 0.
    if (type == TypeMouvementProduitStatistique::vente) {
        m.benefice = M::lireDecimalNullable(valeur(C::benefice));
    }
    m.tiers = M::lireTexteNullable(valeur(C::tiers));
    m.modePaiement = M::lireTexteNullable(valeur(C::modePaiement));
    const QString statut = valeur(C::statut).toString();
    // The cancelled word differs by type, ANNULEE for a sale and ANNULE for a purchase, and is
    // compared exactly; a null status reads as an empty text, hence not cancelled.
    m.annule = type == TypeMouvementProduitStatistique::vente ? statut == QStringLiteral("ANNULEE")
                                                              : statut == QStringLiteral("ANNULE");
    return m;
}

MouvementProduitStatistique lireMouvementMap(const QVariantMap& ligne, TypeMouvementProduitStatistique type) {
    return lireMouvement(
        [&ligne](ChampMouvement champ) {
            // A name absent from the map gives an invalid QVariant, which the readers treat as
            // null.
            return ligne.value(QLatin1String(nomsChampsMouvement[static_cast<int>(champ)]));
        },
        type);
}

// The row's value of a field, by the position its name was found at once for the whole query.
MouvementProduitStatistique lireMouvementLigne(const SqlRowView& ligne,
                                               const MouvementProduitStatistique::Positions& positions,
                                               TypeMouvementProduitStatistique type) {
    return lireMouvement(
        [&](ChampMouvement champ) {
            const int i = positions.colonnes[static_cast<std::size_t>(champ)];
            // A negative position marks a column the query does not return; it gives the same
            // empty value as a name absent from a map.
            return i < 0 ? QVariant() : ligne.value(i);
        },
        type);
}

} // namespace

MouvementProduitStatistique MouvementProduitStatistique::fromVenteMap(const QVariantMap& ligne) {
    return lireMouvementMap(ligne, TypeMouvementProduitStatistique::vente);
}

MouvementProduitStatistique MouvementProduitStatistique::fromAchatMap(const QVariantMap& ligne) {
    return lireMouvementMap(ligne, TypeMouvementProduitStatistique::achat);
}

MouvementProduitStatistique::Positions
MouvementProduitStatistique::Positions::depuis(const QStringList& colonnes) {
    Positions positions;
    for (std::size_t champ = 0; champ < positions.colonnes.size(); ++champ) {
        // indexOf gives -1 for a name that is not found and the first position for a repeated one;
        // the match is case-sensitive.
        positions.colonnes[champ] =
            static_cast<int>(colonnes.indexOf(QLatin1String(nomsChampsMouvement[champ])));
    }
    return positions;
}

MouvementProduitStatistique MouvementProduitStatistique::fromVenteRow(const SqlRowView& ligne,
                                                                      const Positions& positions) {
    return lireMouvementLigne(ligne, positions, TypeMouvementProduitStatistique::vente);
}

MouvementProduitStatistique MouvementProduitStatistique::fromAchatRow(const SqlRowView& ligne,
                                                                      const Positions& positions) {
    return lireMouvementLigne(ligne, positions, TypeMouvementProduitStatistique::achat);
}

qint64 MouvementProduitStatistique::lireEntier(const QVariant& valeur) {
    if (valeur.isNull()) {
        return 0;
    }
    if (ValeurLigne::estNombre(valeur)) {
        return estReelMouvement(valeur) ? partieEntiereMouvement(valeur.toDouble()) : valeur.toLongLong();
    }
    if (valeur.typeId() == QMetaType::QString) {
        bool ok = false;
        // Text must be a whole number once trimmed: " 12 " gives 12 but "12.5" gives 0, whereas a
        // real 12.5 is truncated to 12 above.
        const qint64 lu = valeur.toString().trimmed().toLongLong(&ok);
        return ok ? lu : 0;
    }
    return 0;
}

double MouvementProduitStatistique::lireDecimal(const QVariant& valeur) {
    return lireDecimalNullable(valeur).value_or(0.0);
}

std::optional<double> MouvementProduitStatistique::lireDecimalNullable(const QVariant& valeur) {
    if (valeur.isNull()) {
        return std::nullopt;
    }
    if (ValeurLigne::estNombre(valeur)) {
        return valeur.toDouble();
    }
    if (valeur.typeId() == QMetaType::QString) {
        bool ok = false;
        const double lu = valeur.toString().trimmed().toDouble(&ok);
        return ok ? std::optional<double>(lu) : std::nullopt;
    }
    return std::nullopt;
}

QString MouvementProduitStatistique::lireTexte(const QVariant& valeur) {
    if (valeur.isNull()) {
        return {};
    }
    if (ValeurLigne::estNombre(valeur)) {
        // A reference stored as a number still yields a text: the integer 12 gives "12", and reals
        // go through texteDecimal.
        return estReelMouvement(valeur) ? texteDecimal(valeur.toDouble()) : valeur.toString();
    }
    if (valeur.typeId() == QMetaType::QString) {
        return valeur.toString();
    }
    return {};
}

std::optional<QString> MouvementProduitStatistique::lireTexteNullable(const QVariant& valeur) {
    // Trimmed here and not in lireTexte, so a cell of spaces counts as absent while a reference
    // keeps its spaces.
    const QString texte = lireTexte(valeur).trimmed();
    if (texte.isEmpty()) {
        return std::nullopt;
    }
    return texte;
}

QDateTime MouvementProduitStatistique::lireDate(const QVariant& valeur) {
    const QString texte = lireTexte(valeur);
    if (!texte.isEmpty()) {
        if (const auto lue = DateIso::lire(texte)) {
            return *lue;
        }
    }
    // An empty or unreadable date becomes the Unix epoch in local time. It is a valid QDateTime,
    // so isValid() does not reveal the fallback, and such a movement sorts before later ones.
    return QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
}

} // namespace zelvan
