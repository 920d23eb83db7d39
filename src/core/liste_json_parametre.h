#pragma once

#include <QList>
#include <QString>
#include <exception>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvan {

class AppSettingsService;

// The one helper for a setting that holds a JSON array of objects (the printers of an
// establishment, the bank accounts of the payments). Entries are read one by one, so a bad
// entry is skipped alone; a stored value that is not a readable array is reported and never
// written over, until the caller's way out first keeps its text under the key + ".illisible".
class ListeJsonParametre {
public:
    struct Lecture {
        enum class Etat {
            // No value, or only white space: an empty list.
            absente,
            lisible,
            // Not JSON, or JSON that is not an array.
            illisible,
        };
        Etat etat = Etat::absente;
        // The elements that are objects, in stored order (others are skipped).
        QList<nlohmann::ordered_json> objets;
        // The stored text as it is.
        QString texte;

        bool illisible() const { return etat == Etat::illisible; }
    };

    // `messageIllisible`: the sentence of a refused write (French, as every service failure).
    ListeJsonParametre(AppSettingsService& reglages, QString messageIllisible);

    static Lecture analyser(const std::optional<QString>& valeur);
    // The entries `lireEntree` makes of the objects, in order; an object whose reading throws
    // (a member of the wrong type) is skipped, and one for which it gives nothing too.
    template <typename T, typename Lire> static QList<T> entrees(const Lecture& lecture, Lire&& lireEntree);
    // A JSON array without spaces, members in the order each object holds them.
    static QString texte(const QList<nlohmann::ordered_json>& elements);
    static QString cleIllisible(const QString& cle) { return cle + QStringLiteral(".illisible"); }

    Lecture lire(const QString& cle) const;
    // Stores the list under `cle` through the settings saver ("parametres.modifier"). While
    // the stored value is unreadable the write is refused with ListeParametreIllisibleException
    // and the value stays byte for byte.
    void enregistrer(const QString& cle, const QList<nlohmann::ordered_json>& elements);
    // The way out of an unreadable value: in one transaction (the settings saver's), its text
    // is kept under the key + ".illisible", then an empty list is stored. Does nothing and
    // answers false when the stored value is readable (someone mended it meanwhile).
    bool repartirDeListeVide(const QString& cle);

    const QString& messageIllisible() const { return m_message; }

private:
    AppSettingsService& m_reglages;
    QString m_message;
};

template <typename T, typename Lire>
QList<T> ListeJsonParametre::entrees(const Lecture& lecture, Lire&& lireEntree) {
    QList<T> resultat;
    for (const nlohmann::ordered_json& objet : lecture.objets) {
        try {
            std::optional<T> entree = lireEntree(objet);
            if (entree) {
                resultat << std::move(*entree);
            }
        } catch (const std::exception&) {
            // One damaged entry must not cost the others.
        }
    }
    return resultat;
}

} // namespace zelvan
