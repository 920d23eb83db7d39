/*
 * Converts a failed-print entry between its JSON object and the struct, with texte and entier
 * reading single members for fromMap. Null counts as absent.
 */
#include "printing/tentative_impression.h"

#include "core/date_iso.h"

#include <QTimeZone>
#include <algorithm>

namespace zelvan {

namespace {
using Json = nlohmann::ordered_json;

QString texte(const Json& objet, const char* cle) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null()) {
        return {};
    }
    return QString::fromStdString(it->get<std::string>());
}

qint64 entier(const Json& objet, const char* cle, qint64 defaut) {
    const auto it = objet.find(cle);
    if (it == objet.end() || it->is_null()) {
        return defaut;
    }
    // Whole numbers are read as such to keep 64-bit precision; others go through double and lose
    // their fraction, so 3.7 gives 3.
    if (it->is_number_integer()) {
        return it->get<qint64>();
    }
    return static_cast<qint64>(it->get<double>());
}
} // namespace

TentativeImpression TentativeImpression::fromMap(const Json& objet) {
    TentativeImpression t;
    t.venteId = entier(objet, "venteId", 0);
    t.reference = texte(objet, "reference");
    t.imprimanteId = texte(objet, "imprimanteId");
    const auto date = DateIso::lire(texte(objet, "dateTentative"));
    t.dateTentative = date ? *date : QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc());
    const qint64 nombre = entier(objet, "nombreTentatives", 1);
    // Clamping comes before the narrowing to int: 4294967297 would wrap to 1 and look like a fresh
    // entry, whereas 1000 is refused by retenue.
    t.nombreTentatives = static_cast<int>(std::clamp<qint64>(nombre, -1, 1000));
    const QString statut = texte(objet, "dernierStatut");
    t.dernierStatut = StatutsImpression::depuisNom(statut);
    return t;
}

Json TentativeImpression::toMap() const {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // written keys.
    Json objet = Json::object();
    objet["venteId"] = venteId;
    objet["reference"] = reference.toStdString();
    objet["imprimanteId"] = imprimanteId.toStdString();
    objet["dateTentative"] = DateIso::local(dateTentative).toStdString();
    objet["nombreTentatives"] = nombreTentatives;
    objet["dernierStatut"] = StatutsImpression::nom(dernierStatut).toStdString();
    return objet;
}

} // namespace zelvan
