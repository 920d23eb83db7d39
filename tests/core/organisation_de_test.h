/*
 * Prepares enterprises, establishments and the stored context keys directly in SQL, so that a test
 * can set up states without going through the program's services. A test inserts an enterprise,
 * uses the returned id for its establishments, then writes the keys with a fixed old date. After
 * the code under test has run, it reads back the values and dates to see what changed.
 */
#pragma once

#include "core/database_connection.h"

#include <QString>
#include <optional>
#include <utility>

namespace zelvan::test {

// Rows of enterprises and establishments written straight into a test database, and the
// two persisted context keys.
class OrganisationDeTest {
public:
    // Only a reference is kept, so the connection must outlive this object.
    explicit OrganisationDeTest(DatabaseConnection& db) : m_db(db) {}

    // The uuid is derived from the name, so two enterprises need different names to have different
    // uuids.
    qint64 entreprise(const QString& nom, bool actif = true) {
        return m_db.rawInsert(
            QStringLiteral("INSERT INTO entreprises (uuid, raisonSociale, nomCommercial, actif, "
                           "dateCreation, dateModification) VALUES (?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("uuid-") + nom, nom, nom, actif ? 1 : 0, date(), date()});
    }

    // The uuid joins the enterprise id and the code: enterprise 3 with code A gives uuid-3-A, so
    // another enterprise can reuse the code. Marking one as principal does not clear the flag on
    // the others.
    qint64 etablissement(qint64 entrepriseId, const QString& code, bool principal = false,
                         bool actif = true) {
        return m_db.rawInsert(
            QStringLiteral("INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, "
                           "actif, dateCreation, dateModification) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("uuid-%1-").arg(entrepriseId) + code, entrepriseId, code,
             QStringLiteral("Boutique ") + code, principal ? 1 : 0, actif ? 1 : 0, date(), date()});
    }

    // The modification date is left alone, and an unknown id changes no row.
    void activerEtablissement(qint64 id, bool actif) {
        m_db.execute(QStringLiteral("UPDATE etablissements SET actif = ? WHERE id = ?"), {actif ? 1 : 0, id});
    }
    void activerEntreprise(qint64 id, bool actif) {
        m_db.execute(QStringLiteral("UPDATE entreprises SET actif = ? WHERE id = ?"), {actif ? 1 : 0, id});
    }

    // Writes (or, for an absent value, deletes) both keys with an old date, so that a test
    // can tell whether a resolution rewrote them.
    void cles(const std::optional<QString>& entreprise, const std::optional<QString>& etablissement) {
        ecrire(QStringLiteral("contexte.entrepriseId"), entreprise);
        ecrire(QStringLiteral("contexte.etablissementId"), etablissement);
    }

    std::pair<std::optional<QString>, std::optional<QString>> clesLues() {
        return {lire(QStringLiteral("contexte.entrepriseId")),
                lire(QStringLiteral("contexte.etablissementId"))};
    }

    // A missing key gives an empty string. A result equal to dateAncienne() means the row still
    // has the date written by cles.
    QString dateCle(const QString& cle) {
        return m_db.scalar(QStringLiteral("SELECT dateModification FROM parametres WHERE cle = ?"), {cle})
            .value_or(QVariant())
            .toString();
    }

    static QString dateAncienne() { return QStringLiteral("2000-01-01T00:00:00.000"); }

private:
    static QString date() { return QStringLiteral("2026-01-01T08:00:00.000"); }

    // An absent value removes the row instead of storing an empty text, so the two cases stay
    // distinct when read back. Replacing relies on cle being unique in the table; otherwise a
    // second row would be added.
    void ecrire(const QString& cle, const std::optional<QString>& valeur) {
        if (!valeur) {
            m_db.execute(QStringLiteral("DELETE FROM parametres WHERE cle = ?"), {cle});
            return;
        }
        m_db.execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
            {cle, *valeur, dateAncienne()});
    }

    std::optional<QString> lire(const QString& cle) {
        const auto v = m_db.scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = ?"), {cle});
        if (!v) {
            return std::nullopt;
        }
        return v->toString();
    }

    DatabaseConnection& m_db;
};

} // namespace zelvan::test
