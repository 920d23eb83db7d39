#pragma once

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"

#include <gtest/gtest.h>
#include <optional>

namespace zelvan::test {

// A fresh database (default enterprise 1 and establishment 1), a signed-in user holding the
// stock permissions, and the stock services wired by reference as the program wires them.
// After every test the half-unit invariants of the stock tables are checked on its file.
class StockTest : public DatabaseTest {
protected:
    StockTest();
    void TearDown() override;

    DatabaseConnection& db() { return base.db(); }

    // Publishes a session of `etablissement` holding `permissions` and makes it the active pair.
    void connecter(const QStringList& permissions, qint64 etablissement = 1);
    qint64 nouvelEtablissement(const QString& code);
    void activer(qint64 etablissementId);
    void definirMode(const QString& mode, qint64 etablissementId = 1);

    qint64 produit(const QString& nom, double stock, std::optional<qint64> stockX2 = std::nullopt,
                   bool suiviLots = false, qint64 etablissementId = 1, const QString& syncId = automatique());
    qint64 lot(qint64 produitId, const QString& numero, double quantite, const QString& datePeremption = {},
               const QString& syncId = automatique(), qint64 etablissementId = 1);
    // The default identifier: a distinct "product-p<n>" or "batch-l<n>" per row. A null text
    // stores NULL.
    static QString automatique() { return QStringLiteral("auto"); }

    qint64 compter(const QString& table);
    SqlRow ligne(const QString& sql, const QVariantList& arguments = {});

    // The three checks of the stock tables that must hold after any sequence of operations.
    void verifierInvariants();

    AuthSessionNotifier session;
    SecurityContextService securite{session};
    HorlogeSysteme horlogeMachine;
    EnterpriseContextService contexte{base.helper(), session, horlogeMachine};
    JournalAuditService journal{base.helper(), securite, contexte, horlogeMachine};
    SynchronisationOutboxService outbox{base.helper(), securite};
    HorlogeSysteme horloge;
    MouvementStockService mouvements{base.helper(), contexte, securite, horloge};
    StockAdjustmentService ajustements{base.helper(), contexte,   securite, journal,
                                       outbox,        mouvements, horloge};
    qint64 m_utilisateurId = 0;
    int m_numero = 0;
};

// The message of the failure an action raised.
template <typename Action> QString messageDe(Action&& action) {
    try {
        action();
    } catch (const ZelvanException& e) {
        return e.message();
    }
    return QStringLiteral("<aucune erreur>");
}

} // namespace zelvan::test
