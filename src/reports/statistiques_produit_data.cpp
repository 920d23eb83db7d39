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
    constexpr double borne = 9.2e18;
    return static_cast<qint64>(std::clamp(std::trunc(valeur), -borne, borne));
}

// One reading for a map and for a stepped row: `valeur(cle)` is the value under that key.
template <typename Valeur>
MouvementProduitStatistique lireMouvement(const Valeur& valeur, TypeMouvementProduitStatistique type) {
    using M = MouvementProduitStatistique;
    M m;
    m.type = type;
    m.reference = M::lireTexte(valeur("reference"));
    m.date = M::lireDate(valeur("date"));
    m.quantite = (M::lireEntier(valeur("quantiteX2")) + 1) / 2;
    m.prixUnitaire = M::lireDecimal(valeur("prixUnitaire"));
    m.montant = M::lireDecimal(valeur("montant"));
    if (type == TypeMouvementProduitStatistique::vente) {
        m.benefice = M::lireDecimalNullable(valeur("benefice"));
    }
    m.tiers = M::lireTexteNullable(valeur("tiers"));
    m.modePaiement = M::lireTexteNullable(valeur("modePaiement"));
    const QString statut = valeur("statut").toString();
    m.annule = type == TypeMouvementProduitStatistique::vente ? statut == QStringLiteral("ANNULEE")
                                                              : statut == QStringLiteral("ANNULE");
    return m;
}

MouvementProduitStatistique lireMouvementMap(const QVariantMap& ligne, TypeMouvementProduitStatistique type) {
    return lireMouvement([&ligne](const char* cle) { return ligne.value(QLatin1String(cle)); }, type);
}

// The row's value under a key, by the position of that key in the row's columns.
MouvementProduitStatistique lireMouvementLigne(const SqlRowView& ligne, const QStringList& colonnes,
                                               TypeMouvementProduitStatistique type) {
    return lireMouvement(
        [&](const char* cle) {
            const qsizetype i = colonnes.indexOf(QLatin1String(cle));
            return i < 0 ? QVariant() : ligne.value(static_cast<int>(i));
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

MouvementProduitStatistique MouvementProduitStatistique::fromVenteRow(const SqlRowView& ligne,
                                                                      const QStringList& colonnes) {
    return lireMouvementLigne(ligne, colonnes, TypeMouvementProduitStatistique::vente);
}

MouvementProduitStatistique MouvementProduitStatistique::fromAchatRow(const SqlRowView& ligne,
                                                                      const QStringList& colonnes) {
    return lireMouvementLigne(ligne, colonnes, TypeMouvementProduitStatistique::achat);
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
