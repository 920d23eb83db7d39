/*
 * Reads a setting's text into a list of JSON objects and writes such a list back as one array.
 * Both writes first read the stored value through analyser: enregistrer throws when it is
 * unreadable, and repartirDeListeVide acts only then. A refused save can thus go through once
 * repartirDeListeVide has run.
 */
#include "core/liste_json_parametre.h"

#include "core/app_settings_service.h"
#include "core/liste_parametre_illisible_exception.h"

namespace zelvan {

ListeJsonParametre::ListeJsonParametre(AppSettingsService& reglages, QString messageIllisible)
    : m_reglages(reglages), m_message(std::move(messageIllisible)) {}

ListeJsonParametre::Lecture ListeJsonParametre::analyser(const std::optional<QString>& valeur) {
    Lecture lecture;
    if (!valeur || valeur->trimmed().isEmpty()) {
        lecture.texte = valeur.value_or(QString());
        return lecture;
    }
    lecture.texte = *valeur;
    // The false argument turns parse exceptions off: broken text such as `[1,` gives a discarded
    // value, and ends as illisible just like `{"a":1}`, which parses but is no array.
    const auto json = nlohmann::ordered_json::parse(valeur->toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) {
        lecture.etat = Lecture::Etat::illisible;
        return lecture;
    }
    lecture.etat = Lecture::Etat::lisible;
    for (const auto& element : json) {
        // `[{"a":1},3]` stays lisible and yields one object.
        if (element.is_object()) {
            lecture.objets << element;
        }
    }
    return lecture;
}

QString ListeJsonParametre::texte(const QList<nlohmann::ordered_json>& elements) {
    nlohmann::ordered_json tableau = nlohmann::ordered_json::array();
    for (const auto& element : elements) {
        tableau.push_back(element);
    }
    return QString::fromStdString(tableau.dump());
}

ListeJsonParametre::Lecture ListeJsonParametre::lire(const QString& cle) const {
    return analyser(m_reglages.lire(cle));
}

void ListeJsonParametre::enregistrer(const QString& cle, const QList<nlohmann::ordered_json>& elements) {
    if (lire(cle).illisible()) {
        throw ListeParametreIllisibleException(m_message, cle);
    }
    m_reglages.enregistrer(cle, texte(elements));
}

bool ListeJsonParametre::repartirDeListeVide(const QString& cle) {
    const Lecture lecture = lire(cle);
    if (!lecture.illisible()) {
        return false;
    }
    // Both keys go in one call, so the old text is not lost if the write fails between them.
    m_reglages.enregistrerPlusieurs({{cleIllisible(cle), lecture.texte}, {cle, texte({})}});
    return true;
}

} // namespace zelvan
