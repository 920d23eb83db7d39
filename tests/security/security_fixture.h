#pragma once

#include "core/enterprise_context_service.h"
#include "core/zelvan_exception.h"
#include "security/argon2id_password_hasher.h"
#include "security/auth_session_notifier.h"
#include "security/authentification_service.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "support/horloge_fixe.h"
#include "support/test_database.h"

#include <QDateTime>
#include <QHash>
#include <memory>
#include <ostream>

namespace zelvan::test {

// The message of the failure an action raised, readable in a failed comparison.
struct Message {
    QString texte;
    friend bool operator==(const Message& a, const QString& b) { return a.texte == b; }
    friend void PrintTo(const Message& m, std::ostream* os) { *os << '"' << m.texte.toStdString() << '"'; }
};

template <typename Action> Message messageDe(Action&& action) {
    try {
        action();
    } catch (const ZelvanException& e) {
        return {e.message()};
    }
    return {QStringLiteral("<aucune erreur>")};
}

// A fresh database with its own session notifier, security context, enterprise context and
// authentication service on an injected clock; helpers that write accounts straight into
// the tables, so that each test sets up exactly the accounts it needs.
class SecuriteTest : public ModeleDatabaseTest {
protected:
    SecuriteTest();
    ~SecuriteTest() override;

    // A new authentication service over the same database, as after a restart of the program.
    void redemarrer();

    DatabaseConnection& db() { return base.db(); }
    qint64 roleId(const QString& code, std::optional<qint64> entrepriseId = 1);
    qint64 creerEntreprise(const QString& nom);
    qint64 creerEtablissement(qint64 entrepriseId, const QString& code, bool principal = false,
                              bool actif = true);
    // Writes an account row with the hash of `motDePasse` and one link row per establishment.
    qint64 creerCompte(const QString& nomUtilisateur, const QString& motDePasse, const QString& codeRole,
                       qint64 entrepriseId = 1, qint64 etablissementId = 1, bool actif = true,
                       bool doitChanger = false);
    QString parametre(const QString& cle);
    int compter(const QString& sql, const QVariantList& arguments = {});
    void avancer(qint64 millisecondes) {
        m_instant = m_instant.addMSecs(millisecondes);
        m_horloge.regler(m_instant.toMSecsSinceEpoch() * 1000);
    }

    std::unique_ptr<AuthSessionNotifier> session;
    std::unique_ptr<SecurityContextService> securite;
    std::unique_ptr<EnterpriseContextService> contexte;
    std::unique_ptr<JournalAuditService> journal;
    std::unique_ptr<AuthentificationService> auth;
    Argon2idPasswordHasher hasher;
    QDateTime m_instant{QDate(2026, 3, 1), QTime(9, 0)};
    // The authentication's clock, showing `m_instant`; the journal and the context stamp with
    // the machine's.
    HorlogeFixe m_horloge{m_instant};
    HorlogeSysteme m_horlogeMachine;

private:
    void construire();
};

} // namespace zelvan::test
