/*
 * Shared ground for tests that combine the register with expenses and receipts. Setup picks a
 * role, creates a user with it and signs that user in with a full list of rights; a test can then
 * sign in again with fewer rights, another user or another establishment. The expense and receipt
 * services receive the same register service that the tests query, and all of them share one
 * database, session and clock.
 */
#pragma once

#include "cash/caisse_service.h"
#include "cash/depense_service.h"
#include "cash/recu_caisse_service.h"
#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <QDate>
#include <QTime>
#include <gtest/gtest.h>

namespace zelvan::test {

// The register, the expenses and the receipts over one real file, with a signed-in user of
// a real account row (so that rows and movements can point at it) and a clock the test sets.
class ComptesCaisseTest : public DatabaseTest {
protected:
    // The order matters: creating the user needs roleId, and signing in reads the name from the
    // new user row.
    void SetUp() override {
        roleId = db().scalar(QStringLiteral("SELECT id FROM roles ORDER BY id LIMIT 1"))->toLongLong();
        utilisateurId = creerUtilisateur(QStringLiteral("u-gerant"), QStringLiteral("Awa Gérante"));
        connecter(tousLesDroits());
    }

    // A starting list from which a test can take rights away.
    static QStringList tousLesDroits() {
        return {"ventes.creer",
                "finances.statistiques",
                "recus_caisse.voir",
                "recus_caisse.voir_montants",
                "recus_caisse.voir_tous_utilisateurs",
                "recus_caisse.creer",
                "recus_caisse.modifier_brouillon",
                "recus_caisse.supprimer_brouillon",
                "recus_caisse.valider_entree",
                "recus_caisse.valider_sortie"};
    }

    DatabaseConnection& db() { return base.db(); }
    // The uuid also serves as user name and as normalised user name, so give each user a different
    // one. The role comes from roleId, which is 0 until SetUp has read it.
    qint64 creerUtilisateur(const QString& uuid, const QString& nom) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, roleId, actif, "
                "doitChangerMotDePasse, dateCreation) VALUES (?, 1, 1, ?, ?, ?, 'h', 's', ?, 1, 0, "
                "'2026-03-05T08:00:00.000')"),
            {uuid, nom, uuid, uuid, roleId});
    }
    // Uuid and name are derived from the code: B gives et-B and Boutique B. The new establishment
    // is active but not the main one, and has no register session yet.
    qint64 creerEtablissement(const QString& code) {
        return db().rawInsert(
            QStringLiteral(
                "INSERT INTO etablissements (uuid, entrepriseId, code, nom, principal, actif, "
                "dateCreation, dateModification) VALUES (?, 1, ?, ?, 0, 1, '2026-01-01T08:00:00.000', "
                "'2026-01-01T08:00:00.000')"),
            {QStringLiteral("et-") + code, code, QStringLiteral("Boutique ") + code});
    }
    // Signs in `utilisateur` (the manager by default) in `etablissement` holding `droits`.
    void connecter(const QStringList& droits, qint64 etablissement = 1,
                   std::optional<qint64> utilisateur = {}) {
        const qint64 id = utilisateur.value_or(utilisateurId);
        AuthResult r = sessionDeTest(1, {etablissement}, droits, id);
        // Replaces the name in the test session with the one in the user row, so both agree when a
        // movement records who made it. The id must exist, as the result is dereferenced.
        r.utilisateur.nomComplet =
            db().scalar(QStringLiteral("SELECT nomComplet FROM utilisateurs WHERE id = ?"), {id})->toString();
        // Published last, once the name is in place, so that no reader of the session sees the
        // earlier one.
        session.setValue(r);
    }
    qint64 compter(const QString& table) {
        return db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table))->toLongLong();
    }
    // Needs a table with at least one row; the result is not checked.
    SqlRow derniereLigne(const QString& table) {
        return *db().firstRow(QStringLiteral("SELECT * FROM %1 ORDER BY id DESC LIMIT 1").arg(table));
    }
    // Asks the service, so it throws when no session is open instead of returning 0.
    double solde() { return caisse.exigerCaisseOuverte().fondTheorique; }
    // Gives the marker text when nothing is thrown, so a refusal that fails to come shows up in
    // the comparison.
    template <typename Action> QString messageDe(Action&& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return QStringLiteral("<aucune erreur>");
    }

    qint64 roleId = 0;
    qint64 utilisateurId = 0;
    AuthSessionNotifier session;
    HorlogeFixe horloge{QDateTime(QDate(2026, 3, 5), QTime(10, 15, 0, 250), Qt::LocalTime), 731};
    EnterpriseContextService contexte{base.helper(), session, horloge};
    SecurityContextService securite{session};
    JournalAuditService journal{base.helper(), securite, contexte, horloge};
    // Declared before the two services below because both are built with it. Their movements
    // therefore go through the same register that solde reads.
    CaisseService caisse{base.helper(), contexte, securite, securite, journal, horloge};
    DepenseService depenses{base.helper(), contexte, securite, securite, journal, horloge, caisse};
    RecuCaisseService recus{base.helper(), contexte, securite, securite, journal, horloge, caisse};
};

} // namespace zelvan::test
