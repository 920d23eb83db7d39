#include "reports/statistiques_produit_data.h"

#include "core/date_iso.h"
#include "core/texte_decimal.h"
#include "core/valeur_ligne.h"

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
    constexpr double borne = 9.2e18;
    return static_cast<qint64>(std::clamp(std::trunc(valeur), -borne, borne));
}

MouvementProduitStatistique lireMouvement(const QVariantMap& ligne, TypeMouvementProduitStatistique type) {
    using M = MouvementProduitStatistique;
    M m;
    m.type = type;
    m.reference = M::lireTexte(ligne.value(QStringLiteral("reference")));
    m.date = M::lireDate(ligne.value(QStringLiteral("date")));
    m.quantite = (M::lireEntier(ligne.value(QStringLiteral("quantiteX2"))) + 1) / 2;
    m.prixUnitaire = M::lireDecimal(ligne.value(QStringLiteral("prixUnitaire")));
    m.montant = M::lireDecimal(ligne.value(QStringLiteral("montant")));
    if (type == TypeMouvementProduitStatistique::vente) {
        m.benefice = M::lireDecimalNullable(ligne.value(QStringLiteral("benefice")));
    }
    m.tiers = M::lireTexteNullable(ligne.value(QStringLiteral("tiers")));
    m.modePaiement = M::lireTexteNullable(ligne.value(QStringLiteral("modePaiement")));
    const QString statut = ligne.value(QStringLiteral("statut")).toString();
    m.annule = type == TypeMouvementProduitStatistique::vente ? statut == QStringLiteral("ANNULEE")
                                                              : statut == QStringLiteral("ANNULE");
    return m;
}

} // namespace

MouvementProduitStatistique MouvementProduitStatistique::fromVenteMap(const QVariantMap& ligne) {
    return lireMouvement(ligne, TypeMouvementProduitStatistique::vente);
}

MouvementProduitStatistique MouvementProduitStatistique::fromAchatMap(const QVariantMap& ligne) {
    return lireMouvement(ligne, TypeMouvementProduitStatistique::achat);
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
        return estReelMouvement(valeur) ? texteDecimal(valeur.toDouble()) : valeur.toString();
    }
    if (valeur.typeId() == QMetaType::QString) {
        return valeur.toString();
    }
    return {};
}

std::optional<QString> MouvementProduitStatistique::lireTexteNullable(const QVariant& valeur) {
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
    return QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime);
}

} // namespace zelvan
