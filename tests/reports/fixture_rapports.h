/*
 * Common ground for the report tests: a base class that builds the services on a fixed clock,
 * seeds the sample data and signs a user in, and a progress recorder that can cancel a read. The
 * members are built before the constructor body runs, and the body then needs the enterprise and
 * establishment ids before it can seed or open a session.
 */
#pragma once

#include "catalogue/produit.h"
#include "core/enterprise_context_service.h"
#include "core/suivi_progression.h"
#include "jeu_rapports.h"
#include "reports/rapport_service.h"
#include "reports/statistiques_service.h"
#include "security/auth_session_notifier.h"
#include "support/horloge_fixe.h"
#include "support/services_de_test.h"
#include "support/session_de_test.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

// Records the steps a read announces, and cancels it once it has seen `annulerApres` of them.
class SuiviEnregistre : public SuiviProgression {
public:
    // The default, -1, never cancels; 0 cancels before the first step.
    explicit SuiviEnregistre(int annulerApres = -1) : m_annulerApres(annulerApres) {}
    void etape(int numero, int total) override { etapes << QStringLiteral("%1/%2").arg(numero).arg(total); }
    bool annule() const override { return m_annulerApres >= 0 && etapes.size() >= m_annulerApres; }

    QStringList etapes;

private:
    int m_annulerApres;
};

// The test root on 5 March 2025 at noon, the seeded rows, and a user signed in with the
// statistics right.
class RapportsTest : public ::testing::Test {
protected:
    RapportsTest() {
        const auto [entreprise, etablissement] =
            services->core().contexte().exigerIdsAvecExecutor(services.db());
        entrepriseId = entreprise;
        etablissementId = etablissement;
        jeu = JeuRapports::semer(services.db(), entrepriseId, etablissementId);
        connecter({QStringLiteral("finances.statistiques")});
    }

    void connecter(const QStringList& permissions) {
        // Replaces the current session, so a test may call it again to change rights.
        services->securite().session().setValue(sessionDeTest(entrepriseId, {etablissementId}, permissions));
    }
    StatistiquesService& statistiques() { return services->rapports().statistiques(); }
    RapportService& rapports() { return services->rapports().rapports(); }
    DatabaseConnection& db() { return services.db(); }
    Produit produit(qint64 id) {
        // The id must exist: the row is dereferenced unchecked.
        return Produit::fromMap(*db().firstRow(QStringLiteral("SELECT * FROM produits WHERE id = ?"), {id}));
    }
    static QDateTime local(const char* texte) {
        return QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate);
    }

    // Must stay declared before `services`, whose initialiser reads it; members are built in
    // declaration order.
    std::shared_ptr<HorlogeFixe> horloge = std::make_shared<HorlogeFixe>(JeuRapports::maintenant());
    static ServicesDeTest::Options avecHorloge(std::shared_ptr<Horloge> h) {
        ServicesDeTest::Options o;
        o.horloge = std::move(h);
        return o;
    }
    ServicesDeTest services{avecHorloge(horloge)};
    qint64 entrepriseId = 0;
    qint64 etablissementId = 0;
    JeuRapports jeu;
};

} // namespace zelvan::test
