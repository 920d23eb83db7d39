/*
 * Counts failed sign-ins and turns the count into a waiting time, kept as a small JSON text per
 * key. Failures and successes go through modifier, which reads, transforms and writes in one
 * transaction; etat and messageVerrou only read. Nothing here blocks a sign-in by itself: the
 * caller asks messageVerrou first, then reports the outcome with enregistrerEchec or effacer.
 */
#include "security/verrouillage_connexion.h"

#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/horloge.h"
#include "core/settings_store.h"

#include <QCryptographicHash>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace zelvan {

VerrouillageConnexion::VerrouillageConnexion(DatabaseHelper& databaseHelper, Horloge& horloge)
    : m_db(databaseHelper), m_horloge(horloge) {}

void VerrouillageConnexion::modifier(
    const QString& cle,
    const std::function<std::optional<QString>(const std::optional<QString>&)>& transformer) {
    m_db.database()->transaction([&](DatabaseExecutor& txn) {
        const std::optional<QString> actuelle = SettingsStore::lire(txn, cle);
        const std::optional<QString> nouvelle = transformer(actuelle);
        // Clearing a name that has no key ends here, without a write.
        if (nouvelle == actuelle) {
            return;
        }
        if (nouvelle) {
            SettingsStore::ecrire(txn, cle, *nouvelle, DateIso::local(maintenant()));
        } else {
            SettingsStore::supprimer(txn, {cle});
        }
    });
}

QDateTime VerrouillageConnexion::maintenant() const {
    return m_horloge.maintenant();
}

// The line break keeps number and name apart: 1 with "2x" and 12 with "x" give different sources.
// Changing this format would orphan the stored counts and locks.
QString VerrouillageConnexion::cle(qint64 entrepriseId, const QString& nomNormalise) {
    const QByteArray source = QByteArray::number(entrepriseId) + '\n' + nomNormalise.toUtf8();
    return prefixeCle +
           QString::fromLatin1(QCryptographicHash::hash(source, QCryptographicHash::Sha256).toHex().left(40));
}

VerrouillageConnexion::Etat VerrouillageConnexion::lire(const std::optional<QString>& valeur) {
    Etat etat;
    if (!valeur) {
        return etat;
    }
    // A damaged value counts as a name that has failed often and is not locked now: reading
    // it as zero would hand out free guesses.
    try {
        const auto json = nlohmann::ordered_json::parse(valeur->toStdString());
        etat.echecs = std::max(0, json.at("echecs").get<int>());
        if (json.contains("verrouilleJusqua") && json.at("verrouilleJusqua").is_string()) {
            etat.verrouilleJusqua =
                DateIso::lire(QString::fromStdString(json.at("verrouilleJusqua").get<std::string>()));
        }
    } catch (const nlohmann::ordered_json::exception&) {
        // With 8, the next failure is the ninth and locks for the full 30 seconds.
        etat.echecs = 8;
        etat.verrouilleJusqua.reset();
    }
    return etat;
}

VerrouillageConnexion::Etat VerrouillageConnexion::etat(qint64 entrepriseId, const QString& nomNormalise) {
    const QString c = cle(entrepriseId, nomNormalise);
    return lire(SettingsStore::lire(*m_db.database(), c));
}

std::optional<QString> VerrouillageConnexion::messageVerrou(qint64 entrepriseId,
                                                            const QString& nomNormalise) {
    const Etat e = etat(entrepriseId, nomNormalise);
    const QDateTime instant = maintenant();
    if (!e.verrouilleJusqua || instant >= *e.verrouilleJusqua) {
        return std::nullopt;
    }
    // 2500 ms left give 2 + 1 = 3 seconds, and 1 ms gives 1, so the message never announces 0.
    const qint64 restantMicro = instant.msecsTo(*e.verrouilleJusqua) * 1000;
    const qint64 secondes = restantMicro / 1000000 + 1;
    return QStringLiteral("Trop de tentatives. Réessayez dans %1 seconde(s).").arg(secondes);
}

void VerrouillageConnexion::enregistrerEchec(qint64 entrepriseId, const QString& nomNormalise) {
    const QDateTime instant = maintenant();
    modifier(cle(entrepriseId, nomNormalise), [&](const std::optional<QString>& valeur) {
        Etat e = lire(valeur);
        // The cap keeps the addition from overflowing an int.
        const int n = std::min(e.echecs, 1000000) + 1;
        nlohmann::ordered_json json;
        json["echecs"] = n;
        if (n >= 3) {
            // The first test also bounds the shift: n = 3 gives 1, n = 7 gives 16, and from n = 8
            // on the shift is not evaluated, as a huge one would be undefined.
            const int secondes = n - 3 >= 5 ? 30 : std::min(1 << (n - 3), 30);
            json["verrouilleJusqua"] = DateIso::local(instant.addSecs(secondes)).toStdString();
        }
        return std::optional<QString>(QString::fromStdString(json.dump()));
    });
}

// Returning nothing makes modifier delete the key.
void VerrouillageConnexion::effacer(qint64 entrepriseId, const QString& nomNormalise) {
    modifier(cle(entrepriseId, nomNormalise),
             [](const std::optional<QString>&) { return std::optional<QString>(); });
}

} // namespace zelvan
