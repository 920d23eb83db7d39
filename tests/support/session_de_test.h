/*
 * Stands in for a signed-in user without touching a database: an in-memory authorizer, and a
 * builder that fills an AuthResult with made-up but consistent records. The two are not linked.
 * The permissions passed to the builder are only stored in the result, so a test that also needs
 * an authorizer must give it the codes separately.
 */
#pragma once

#include "core/permission_refusee_exception.h"
#include "security/auth_result.h"
#include "security/permission_authorizer.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>

namespace zelvan::test {

// An authorizer that grants exactly the codes it is given and counts the questions.
class AutorisationsDeTest : public PermissionAuthorizer {
public:
    // The list becomes a set, so a code given twice is held once, and one retirer takes it away.
    explicit AutorisationsDeTest(QStringList codes = {}) : m_codes(codes.cbegin(), codes.cend()) {}

    // Asking here leaves no trace in demandes(); only exiger records its question.
    bool peut(const QString& code) const override { return m_codes.contains(code); }
    // The code is recorded before the check, so a refused demand appears in demandes() too, in
    // call order and with repeats kept.
    void exiger(const QString& code) override {
        m_demandes << code;
        if (!m_codes.contains(code)) {
            throw PermissionRefuseeException();
        }
    }
    void accorder(const QString& code) { m_codes.insert(code); }
    void retirer(const QString& code) { m_codes.remove(code); }
    const QStringList& demandes() const { return m_demandes; }

private:
    QSet<QString> m_codes;
    QStringList m_demandes;
};

// A signed-in user of the given enterprise and establishments holding `permissions`
// (records only; nothing is read from a database). The first allowed establishment is the
// active one.
inline AuthResult sessionDeTest(qint64 entrepriseId, const QList<qint64>& etablissements,
                                const QStringList& permissions = {}, qint64 utilisateurId = 1) {
    const QDateTime creation = QDateTime::fromString(QStringLiteral("2026-01-01T08:00:00"), Qt::ISODate);
    AuthResult r;
    r.utilisateur.id = utilisateurId;
    r.utilisateur.uuid = QStringLiteral("u-%1").arg(utilisateurId);
    r.utilisateur.entrepriseId = entrepriseId;
    // The explicit optional gives both branches of the conditional a common type. A list of 7 and
    // 9 gives 7; an empty list gives no establishment.
    r.utilisateur.etablissementId =
        etablissements.isEmpty() ? std::nullopt : std::optional<qint64>(etablissements.first());
    // The spaces on both sides belong to the value, so a test can see whether the code it
    // exercises trims the name.
    r.utilisateur.nomComplet = QStringLiteral("  Awa Test  ");
    r.utilisateur.nomUtilisateur = QStringLiteral("awa");
    r.utilisateur.roleId = 1;
    r.utilisateur.actif = true;
    r.utilisateur.doitChangerMotDePasse = false;
    r.utilisateur.dateCreation = creation;
    r.role.id = 1;
    r.role.entrepriseId = entrepriseId;
    r.role.code = QStringLiteral("administrateur");
    r.role.nom = QStringLiteral("Administrateur");
    r.role.actif = true;
    r.role.dateCreation = creation;
    r.entreprise.id = entrepriseId;
    r.entreprise.uuid = QStringLiteral("e-%1").arg(entrepriseId);
    r.entreprise.dateCreation = creation;
    r.entreprise.dateModification = creation;
    // Texts are derived from the id, so records stay distinguishable: id 7 gives "et-7", "E7" and
    // "Établissement 7".
    for (const qint64 id : etablissements) {
        Etablissement e;
        e.id = id;
        e.uuid = QStringLiteral("et-%1").arg(id);
        e.entrepriseId = entrepriseId;
        e.code = QStringLiteral("E%1").arg(id);
        e.nom = QStringLiteral("Établissement %1").arg(id);
        e.dateCreation = creation;
        e.dateModification = creation;
        r.etablissementsAutorises << e;
    }
    // first() must not be called on an empty list; without establishments the active one keeps its
    // default value.
    if (!r.etablissementsAutorises.isEmpty()) {
        r.etablissementActif = r.etablissementsAutorises.first();
    }
    r.permissions = permissions;
    return r;
}

} // namespace zelvan::test
