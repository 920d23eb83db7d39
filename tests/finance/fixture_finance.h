/*
 * Gives finance tests a common starting state: services built on a fixed clock, the sample rows
 * already written, and a session holding three finance rights. The constructor reads the
 * enterprise and establishment ids first, because both the seeding and the session are built from
 * them. A test can sign in again later to change the rights, and it reaches the services through
 * short accessors. A separate progress double counts the steps of a read and can ask for its
 * cancellation.
 */
#pragma once

#include "core/database_connection.h"
#include "core/enterprise_context_service.h"
#include "core/suivi_progression.h"
#include "finance/services_finance.h"
#include "finance/statistiques_financieres_service.h"
#include "finance/tableau_financier_service.h"
#include "jeu_finance.h"
#include "security/auth_session_notifier.h"
#include "support/horloge_fixe.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

// Records the steps a read announces, and cancels it once it has seen `annulerApres` of them.
class SuiviFinance : public SuiviProgression {
public:
    explicit SuiviFinance(int annulerApres = -1) : m_annulerApres(annulerApres) {}
    void etape(int numero, int total) override { etapes << QStringLiteral("%1/%2").arg(numero).arg(total); }
    // The default of -1 fails the first condition, so nothing is cancelled. With 0 the answer is
    // true before any step, and with 2 it turns true once two steps are recorded.
    bool annule() const override { return m_annulerApres >= 0 && etapes.size() >= m_annulerApres; }

    QStringList etapes;

private:
    int m_annulerApres;
};

// The three rights the dashboard's reads require, in the order they are checked.
inline const QStringList droitsFinance{QStringLiteral("finances.statistiques"),
                                       QStringLiteral("finances.benefices"),
                                       QStringLiteral("finances.valeur_stock")};

// The test root on 20 March 2025 at noon, the seeded rows, and a user signed in with the
// dashboard's three rights.
class FinanceTest : public ::testing::Test {
protected:
    FinanceTest() {
        const auto [entreprise, etablissement] =
            services->core().contexte().exigerIdsAvecExecutor(services.db());
        entrepriseId = entreprise;
        etablissementId = etablissement;
        services.db().transaction(
            [&](DatabaseExecutor& txn) { JeuFinance::semer(txn, entrepriseId, etablissementId); });
        connecter(droitsFinance);
    }

    // Sets the whole session value, so a second call replaces the earlier list of rights instead
    // of adding to it.
    void connecter(const QStringList& permissions) {
        services->securite().session().setValue(sessionDeTest(entrepriseId, {etablissementId}, permissions));
    }
    TableauFinancierService& tableau() { return services->finance().tableauFinancier(); }
    StatistiquesFinancieresService& statistiques() { return services->finance().statistiquesFinancieres(); }
    DatabaseConnection& db() { return services.db(); }
    static QDateTime jour(int annee, int mois, int j, int heure = 0) {
        return {QDate(annee, mois, j), QTime(heure, 0), Qt::LocalTime};
    }

    // Must stay above `services`: members are initialized in declaration order, and the
    // initializer of `services` reads this pointer.
    std::shared_ptr<HorlogeFixe> horloge = std::make_shared<HorlogeFixe>(JeuFinance::maintenant());
    static ServicesDeTest::Options avecHorloge(std::shared_ptr<Horloge> h) {
        ServicesDeTest::Options o;
        o.horloge = std::move(h);
        return o;
    }
    ServicesDeTest services{avecHorloge(horloge)};
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
};

} // namespace zelvan::test
