#pragma once

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "security/auth_session_notifier.h"
#include "security/journal_audit_service.h"
#include "security/security_context_service.h"
#include "stock/lot_service.h"
#include "stock/mouvement_stock_service.h"
#include "stock/perte_stock_service.h"
#include "stock/stock_adjustment_service.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"
#include "sync/synchronisation_outbox_service.h"

#include <QDateTime>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

// The stock services over a fresh database of enterprise 1 / establishment 1, a signed-in
// account holding the given codes, and a clock fixed at 15 December 2026 14:30.
class LotsFixture : public DatabaseTest {
protected:
    LotsFixture();
    ~LotsFixture() override;

    static QDateTime maintenant() { return QDateTime(QDate(2026, 12, 15), QTime(14, 30), Qt::LocalTime); }
    static QString jour(int decalage) { return maintenant().date().addDays(decalage).toString(Qt::ISODate); }

    // Publishes the signed-in account "Awa Test" (id of a real row) with exactly `codes`.
    void connecter(const QStringList& codes);
    void modeHybride();

    qint64 produit(const QString& nom, double stock, bool suiviLots = true, double prixVente = 500,
                   std::optional<qint64> stockX2 = std::nullopt, qint64 etablissement = 1);
    // A lot stored as given; `peremption` is a day offset from today, or none.
    qint64 lot(qint64 produitId, const QString& numero, double quantite, std::optional<int> peremption,
               const QString& dateEntree = QStringLiteral("2026-12-01T08:00:00.000"), double prixAchat = 100,
               qint64 etablissement = 1);
    // A sale header and one line per quantity, all of `produitId`; returns the line ids.
    QList<qint64> vente(qint64 produitId, const QList<double>& quantites, qint64* venteId = nullptr);

    double quantiteLot(qint64 lotId);
    QString statutLot(qint64 lotId);
    qint64 compter(const QString& table);
    SqlRow ligne(const QString& sql, const QVariantList& arguments = {});

    // The lots read the fixed moment; the journal, the adjustments and the losses the
    // machine's clock.
    HorlogeFixe horlogeLots{maintenant()};
    HorlogeSysteme horloge;
    AuthSessionNotifier session;
    HorlogeSysteme horlogeMachine;
    EnterpriseContextService contexte;
    SecurityContextService securite;
    JournalAuditService journal;
    SynchronisationOutboxService outbox;
    MouvementStockService mouvements;
    StockAdjustmentService ajustements;
    LotService lots;
    PerteStockService pertes;
    qint64 utilisateurId = 0;
};

} // namespace zelvan::test
