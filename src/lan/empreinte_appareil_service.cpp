/*
 * Derives a machine's fingerprint from the hardware identifiers its source offers.
 * `calculerAvecPlateforme` walks the candidates in the order given, `IdentiteAppareil::depuis`
 * normalises one or throws, and the first to pass is hashed by `empreinte`. Normalising comes
 * before hashing because the digest covers the exact characters: one UUID in two spellings has to
 * reach the hash as one text. Refusals travel as EmpreinteAppareilException, with wording chosen
 * by platform.
 */
#include "lan/empreinte_appareil_service.h"

#include "lan/canonicalisation_json.h"
#include "platform/device_identity_source.h"

#include <QCryptographicHash>

namespace zelvan {

namespace {

// What firmware writes where the manufacturer left the field unset.
bool generique(const QString& compact) {
    // Spelt in the compact form `depuis` builds, lower-case letters and digits without the rest,
    // so "To Be Filled By O.E.M." matches the first entry.
    static const QStringList valeurs{QStringLiteral("tobefilledbyoem"),
                                     QStringLiteral("defaultstring"),
                                     QStringLiteral("systemproductname"),
                                     QStringLiteral("notapplicable"),
                                     QStringLiteral("notavailable"),
                                     QStringLiteral("unknown"),
                                     QStringLiteral("none"),
                                     QStringLiteral("undefined")};
    return valeurs.contains(compact);
}

// Tests the half-open range from `debut` to `fin`, which must lie within the text. Capitals fail,
// so the caller lowers the case first.
bool estHex(const QString& texte, qsizetype debut, qsizetype fin) {
    for (qsizetype i = debut; i < fin; ++i) {
        const QChar c = texte.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Lower-case hexadecimal in groups of 8, 4, 4, 4 and 12 separated by hyphens.
bool formeUuid(const QString& texte) {
    // Has to come first: the fixed positions read below exist only in a text of 36 characters.
    if (texte.size() != 36)
        return false;
    for (const qsizetype tiret : {8, 13, 18, 23})
        if (texte.at(tiret) != QLatin1Char('-'))
            return false;
    return estHex(texte, 0, 8) && estHex(texte, 9, 13) && estHex(texte, 14, 18) && estHex(texte, 19, 23) &&
           estHex(texte, 24, 36);
}

// The two refusals of one platform: no usable value at all, or a value of the wrong form.
struct Messages {
    QString absent;
    QString invalide;
};

// A platform other than "windows" gets the general wording, the empty name included.
Messages messagesPour(const QString& plateforme) {
    if (plateforme == QLatin1String("windows"))
        return {QStringLiteral("L'UUID SMBIOS Windows est absent ou générique."),
                QStringLiteral("L'UUID SMBIOS Windows est invalide.")};
    return {QStringLiteral("L'identifiant matériel de ce poste est absent ou générique."),
            QStringLiteral("L'identifiant matériel de ce poste est invalide.")};
}

} // namespace

IdentiteAppareil IdentiteAppareil::windows(const QString& brut) {
    return depuis(QStringLiteral("windows"), brut);
}

IdentiteAppareil IdentiteAppareil::depuis(const QString& plateforme, const QString& brut) {
    const Messages messages = messagesPour(plateforme);
    const QString bas = brut.trimmed().toLower();
    QString compact;
    compact.reserve(bas.size());
    for (const QChar c : bas)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            compact += c;
    // Blank or filler text counts as absent. Text made of punctuation alone has an empty compact
    // form but is not blank, so it goes on and is refused as invalid.
    if (bas.isEmpty() || generique(compact))
        throw EmpreinteAppareilException(messages.absent);
    QString uuid;
    uuid.reserve(bas.size());
    // Hyphens are kept here, since `formeUuid` checks where they stand.
    for (const QChar c : bas)
        if (!c.isSpace() && c != QLatin1Char('{') && c != QLatin1Char('}'))
            uuid += c;
    // Groups bare digits: 0123456789abcdef0123456789abcdef becomes
    // 01234567-89ab-cdef-0123-456789abcdef. On Windows they stay ungrouped and are refused as
    // invalid.
    if (plateforme != QLatin1String("windows") && uuid.size() == 32 && estHex(uuid, 0, 32))
        uuid = uuid.left(8) + '-' + uuid.mid(8, 4) + '-' + uuid.mid(12, 4) + '-' + uuid.mid(16, 4) + '-' +
               uuid.mid(20);
    // The two constants have the right form but identify no machine: computers reporting one of
    // them would share a fingerprint.
    if (!formeUuid(uuid) || uuid == QLatin1String("00000000-0000-0000-0000-000000000000") ||
        uuid == QLatin1String("ffffffff-ffff-ffff-ffff-ffffffffffff"))
        throw EmpreinteAppareilException(messages.invalide);
    return {plateforme, uuid};
}

// These names and values are what the digest covers, so changing one changes the fingerprint of
// existing devices. Their order here does not matter, as the canonical form sorts the keys.
QVariantMap IdentiteAppareil::toMateriauEmpreinte() const {
    return {{QStringLiteral("domaine"), QStringLiteral("zelvan-device-fingerprint-v1")},
            {QStringLiteral("version"), 1},
            {QStringLiteral("plateforme"), plateforme},
            {QStringLiteral("identifiantPrincipal"), identifiantPrincipal}};
}

namespace {

// What passes needs no JSON escape and fits Latin-1 without loss. An empty text does not pass.
bool simple(const QString& texte) {
    for (const QChar c : texte)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
              (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')))
            return false;
    return !texte.isEmpty();
}

} // namespace

QString EmpreinteAppareilService::empreinte(const IdentiteAppareil& identite) {
    // The canonical JSON of the four fields, written directly when no value needs an escape
    // (the identifier is a checked uuid, the platform a plain name): its keys in their sorted
    // order, as the generic canonicalisation writes them, without building the map first.
    QByteArray octets;
    // Both branches must give the same bytes for the same identity. A field added to
    // `toMateriauEmpreinte` has to be added to these literals too, at its sorted place.
    if (simple(identite.plateforme) && simple(identite.identifiantPrincipal)) {
        octets.reserve(128);
        octets += "{\"domaine\":\"zelvan-device-fingerprint-v1\",\"identifiantPrincipal\":\"";
        octets += identite.identifiantPrincipal.toLatin1();
        octets += "\",\"plateforme\":\"";
        octets += identite.plateforme.toLatin1();
        octets += "\",\"version\":1}";
    } else {
        octets = CanonicalisationJson::canonicaliserValeur(identite.toMateriauEmpreinte());
    }
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(octets, QCryptographicHash::Sha256).toHex());
}

std::pair<QString, QString> EmpreinteAppareilService::calculerAvecPlateforme() {
    QList<IdentiteMaterielleBrute> candidats;
    try {
        candidats = m_source.candidats();
    } catch (const IdentiteMaterielleIndisponible& e) {
        // Rethrown under the service's own type with the source's message, so callers handle one
        // kind of refusal.
        throw EmpreinteAppareilException(e.message());
    }
    // The best candidate that is a real identifier; failing all, the refusal of the best one.
    std::optional<EmpreinteAppareilException> premierRefus;
    for (const IdentiteMaterielleBrute& candidat : candidats) {
        try {
            const IdentiteAppareil identite = IdentiteAppareil::depuis(candidat.plateforme, candidat.brut);
            return {empreinte(identite), identite.plateforme};
        } catch (const EmpreinteAppareilException& e) {
            // Later refusals are dropped. With "None" first and a proper UUID second, the UUID
            // wins and the refusal of "None" is forgotten.
            if (!premierRefus)
                premierRefus = e;
        }
    }
    if (premierRefus)
        throw *premierRefus;
    // Reached when the source gave an empty list, so there is no platform to choose the wording
    // by.
    throw EmpreinteAppareilException(messagesPour(QString()).absent);
}

} // namespace zelvan
