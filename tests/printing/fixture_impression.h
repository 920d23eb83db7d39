/*
 * Gives the printing tests a real ImprimanteService wired to test doubles: a test database, a
 * changeable set of permissions, a fixed clock and a scripted printer. A test changes the
 * permissions, the script or the stored settings, calls the service, then looks at its answer or
 * at the text left in the settings. Printing answers through a callback, so imprimer waits for it
 * and hands back the result as if the call were synchronous.
 */
#pragma once

#include "connecteur_scripte.h"
#include "core/app_settings_service.h"
#include "printing/imprimante_service.h"
#include "support/attente.h"
#include "support/collaborateurs_de_test.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"
#include "support/test_database.h"

#include <gtest/gtest.h>
#include <memory>

namespace zelvan::test {

inline const QString kConfigurer = QStringLiteral("impression.configurer");
inline const QString kModifier = QStringLiteral("parametres.modifier");
inline const QString kUtiliser = QStringLiteral("impression.utiliser");
inline const QString kReimprimer = QStringLiteral("impression.reimprimer");

// The waits of the engine, short enough for a test.
inline DelaisImpression delaisCourts() {
    // The engine receives these through the fixture's constructor, so a test class that needs
    // other waits can pass its own set.
    DelaisImpression d;
    d.connexion = 300;
    d.connexionReseau = 250;
    d.envoi = 300;
    d.deconnexion = 200;
    d.pauseEntreBlocs = 35;
    d.pauseAvantDeconnexionBluetooth = 80;
    d.silenceRecherche = 250;
    d.appareilsMax = 30;
    return d;
}

inline ImprimanteConfiguree imprimanteReseau(const QString& id, const QString& nom = QStringLiteral("Caisse"),
                                             int port = 9100) {
    // Filled in far enough to pass valider: an id, a name, a connection type and an address. The
    // default flag is left alone, so a test that needs it sets it.
    ImprimanteConfiguree p;
    p.id = id;
    p.nom = nom;
    p.typeConnexion = TypeConnexionImprimante::reseau;
    p.adresseIp = QStringLiteral("127.0.0.1");
    p.port = port;
    return p;
}

inline ImprimanteConfiguree imprimanteBluetooth(const QString& id) {
    ImprimanteConfiguree p;
    p.id = id;
    p.nom = QStringLiteral("Mobile");
    p.typeConnexion = TypeConnexionImprimante::bluetooth;
    p.adresseBluetooth = QStringLiteral("66:22:AA:01:02:03");
    return p;
}

// The print engine over a database of its own, the test's permission codes, a fixed clock
// and a scripted printer.
class ImpressionTest : public ModeleDatabaseTest {
protected:
    // kReimprimer is not among the codes granted at the start; a test that reprints has to grant
    // it.
    explicit ImpressionTest(DelaisImpression delais = delaisCourts())
        : autorisations({kConfigurer, kModifier, kUtiliser}), autour(base.helper(), &autorisations),
          horloge(1'767'254'400'000'000), script(std::make_shared<ScriptImprimante>()), fabrique(script),
          service(base.helper(), autour.reglages, autorisations, autour.autour.contexte, horloge, fabrique,
                  delais) {
        autour.reglages.languageNotifier().setValue(QStringLiteral("fr"));
    }

    static QString cleListe(int entreprise = 1, int etablissement = 1) {
        return QStringLiteral("impression.thermique.%1.%2.liste").arg(entreprise).arg(etablissement);
    }
    static QString cleFile() { return QStringLiteral("impression.thermique.1.1.file"); }
    void stocker(const QString& cle, const QString& valeur) {
        // Writes straight to the table, past the settings service and its permission check, so a
        // test can plant text the service itself would never store. An existing value under the
        // same key is replaced.
        base.db().execute(
            QStringLiteral(
                "INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, ?, ?)"),
            {cle, valeur, QStringLiteral("2026-01-01T08:00:00.000")});
    }
    std::optional<QString> stocke(const QString& cle) { return autour.reglages.lire(cle); }

    // Prints and waits for the answer.
    ResultatImpression imprimer(const QByteArray& octets, const ImprimanteConfiguree& imprimante,
                                const QString& code = kUtiliser) {
        std::optional<ResultatImpression> resultat;
        service.imprimerTicket(octets, imprimante, code, [&](const ResultatImpression& r) { resultat = r; });
        // The service must answer after imprimerTicket has returned; a callback run inside the
        // call would already have filled the result here.
        EXPECT_FALSE(resultat) << "answered inside the call";
        EXPECT_TRUE(attendre([&] { return resultat.has_value(); }, 15000));
        // A missing answer has already failed the wait above; this substitute only lets the test
        // go on without reading an empty optional.
        return resultat.value_or(
            ResultatImpression{StatutImpression::annulee, QStringLiteral("(no answer)")});
    }

    // Members are built in this order and destroyed in reverse. The service is built from the ones
    // before it, so it has to stay last, and script has to come before fabrique.
    AutorisationsDeTest autorisations;
    ReglagesDeTest autour;
    HorlogeFixe horloge;
    std::shared_ptr<ScriptImprimante> script;
    FabriqueScriptee fabrique;
    ImprimanteService service;
};

} // namespace zelvan::test
