/*
 * Drives the printing service with a scripted connector, so each test decides how connections,
 * sends and device searches turn out. A test sets fields of script, runs a job through imprimer or
 * directly on service, then compares the result given to the callback with what script recorded:
 * targets, connection types, blocks, and the times of sends and disconnections. Those records add
 * up within a test, so a later count includes earlier jobs unless the list was cleared. The last
 * two tests leave the connector aside and check the stored queue of failed prints and the
 * permission codes that guard its writes.
 */
#include "core/permission_refusee_exception.h"
#include "fixture_impression.h"

#include <QElapsedTimer>

using namespace zelvan;
using namespace zelvan::test;

namespace {

class MoteurImpressionTest : public ImpressionTest {};

// The hex escape ends at the at sign, which is no hexadecimal digit. The length is 9: the escape
// byte, the at sign, six letters and the newline. It must follow any change of the text.
const QByteArray kTicket("\x1B@ticket\n", 9);

} // namespace

// Every row breaks one condition and keeps the rest printable, so the expected status and message
// can come from that condition alone. The nom field only labels a failing row.
TEST_F(MoteurImpressionTest, RefusalsBeforeAnyConnection) {
    struct Cas {
        const char* nom;
        QByteArray octets;
        ImprimanteConfiguree imprimante;
        QString code;
        StatutImpression statut;
        QString message;
    };
    ImprimanteConfiguree aucune = imprimanteReseau(QStringLiteral("x"));
    // Starting from a complete network printer leaves the connection type as the only thing
    // missing.
    aucune.typeConnexion = TypeConnexionImprimante::aucune;
    ImprimanteConfiguree sansAdresse = imprimanteBluetooth(QStringLiteral("y"));
    sansAdresse.adresseBluetooth.reset();
    const std::vector<Cas> cas{
        {"no permission", kTicket, imprimanteReseau(QStringLiteral("a")),
         QStringLiteral("recus_caisse.imprimer"), StatutImpression::permissionRefusee,
         QStringLiteral("Permission d’impression refusée.")},
        {"empty stream", QByteArray(), imprimanteReseau(QStringLiteral("a")), kUtiliser,
         StatutImpression::erreurPreparation, QStringLiteral("Les données du ticket sont invalides.")},
        {"no connection type", kTicket, aucune, kUtiliser, StatutImpression::nonConfiguree,
         QStringLiteral("Le type de connexion est obligatoire.")},
        {"bluetooth without address", kTicket, sansAdresse, kUtiliser, StatutImpression::nonConfiguree,
         QStringLiteral("L’adresse Bluetooth est obligatoire.")},
    };
    for (const Cas& c : cas) {
        const ResultatImpression r = imprimer(c.octets, c.imprimante, c.code);
        EXPECT_EQ(r.statut, c.statut) << c.nom;
        EXPECT_EQ(r.message, c.message) << c.nom;
        // A refusal must leave the flag down, otherwise the next row would be answered as a second
        // job.
        EXPECT_FALSE(service.impressionEnCours()) << c.nom;
    }
    // Must stay ahead of the successful print at the end of this test, which does reach the
    // connector. Empty records show that the four refusals came before any connector was chosen.
    EXPECT_TRUE(script->cibles.isEmpty());
    EXPECT_TRUE(script->types.isEmpty());
    // The messages of the engine follow the application language; validation stays French.
    autour.reglages.languageNotifier().setValue(QStringLiteral("en"));
    EXPECT_EQ(imprimer(QByteArray(), imprimanteReseau(QStringLiteral("a"))).message,
              QStringLiteral("The receipt data is invalid."));
    EXPECT_EQ(imprimer(kTicket, aucune).message, QStringLiteral("Le type de connexion est obligatoire."));
    EXPECT_EQ(imprimer(kTicket, imprimanteReseau(QStringLiteral("a"))).message,
              QStringLiteral("Receipt printed successfully."));
}

TEST_F(MoteurImpressionTest, OneJobAtATimeWhateverThePrinterOrTheCaller) {
    script->connexion.reset(); // the first print waits on its connection
    // Empty means that the callback has not run, which no ResultatImpression value could express.
    std::optional<ResultatImpression> premier;
    // imprimer returns a result and so cannot leave a job pending. This call goes to the service
    // directly and keeps the job open while others are tried.
    service.imprimerTicket(kTicket, imprimanteReseau(QStringLiteral("a")), kUtiliser,
                           [&](const ResultatImpression& r) { premier = r; });
    ASSERT_TRUE(service.impressionEnCours());
    // Waiting for the target makes sure that the first job is already at its connection when the
    // second one arrives.
    ASSERT_TRUE(attendre([&] { return script->cibles.size() == 1; }));

    // A second print, even to another printer, is answered at once.
    const ResultatImpression second =
        imprimer(kTicket, imprimanteBluetooth(QStringLiteral("b")), kConfigurer);
    EXPECT_EQ(second.statut, StatutImpression::erreurImpression);
    EXPECT_EQ(second.message, QStringLiteral("Une impression est déjà en cours."));
    // A caller without its permission hears that first.
    EXPECT_EQ(imprimer(kTicket, imprimanteReseau(QStringLiteral("a")), QStringLiteral("inconnu")).statut,
              StatutImpression::permissionRefusee);
    // The two refused calls must neither answer nor end the job that is under way.
    EXPECT_FALSE(premier);

    // The first one times out on its connection, disconnects and clears the flag.
    QElapsedTimer duree;
    duree.start();
    ASSERT_TRUE(attendre([&] { return premier.has_value(); }));
    EXPECT_EQ(premier->statut, StatutImpression::connexionImpossible);
    EXPECT_EQ(premier->message, QStringLiteral("La connexion à l’imprimante a expiré."));
    // The connector is disconnected once even though its connection never came through.
    EXPECT_EQ(script->instantsDeconnexions.size(), 1);
    EXPECT_FALSE(service.impressionEnCours());
    EXPECT_TRUE(script->envoyes.isEmpty());

    // Then a new print proceeds.
    script->connexion = true;
    EXPECT_EQ(imprimer(kTicket, imprimanteReseau(QStringLiteral("a"))).statut, StatutImpression::succes);
    EXPECT_EQ(script->envoyes.last(), kTicket);
}

// Jobs run one after the other, so the target at index i belongs to the printer at index i of the
// loop. The spaces put around the USB name and the IP address must be gone from the targets.
TEST_F(MoteurImpressionTest, EachConnectionKindGetsItsOwnTarget) {
    ImprimanteConfiguree usb;
    usb.id = QStringLiteral("u");
    usb.nom = QStringLiteral(" TM-T20 ");
    usb.typeConnexion = TypeConnexionImprimante::usb;
    // The USB ids are filled in, yet what the target is expected to carry is the printer name, as
    // nomSysteme.
    usb.vendorIdUsb = QStringLiteral("04b8");
    usb.productIdUsb = QStringLiteral("0e15");
    // A port other than the form's 9100 shows that the configured value reaches the connector.
    ImprimanteConfiguree reseau = imprimanteReseau(QStringLiteral("r"), QStringLiteral("R"), 9101);
    reseau.adresseIp = QStringLiteral(" 10.0.0.9 ");
    // The braced list holds copies of the printers and lives until the loop ends, so the reference
    // p stays valid.
    for (const auto& p : {usb, reseau, imprimanteBluetooth(QStringLiteral("b"))}) {
        EXPECT_EQ(imprimer(kTicket, p).statut, StatutImpression::succes);
    }
    // Stops the test here if a job is missing, since the lines below index the list.
    ASSERT_EQ(script->cibles.size(), 3);
    EXPECT_EQ(script->cibles[0].nomSysteme, QStringLiteral("TM-T20"));
    EXPECT_EQ(script->cibles[1].adresseIp, QStringLiteral("10.0.0.9"));
    EXPECT_EQ(script->cibles[1].port, 9101);
    EXPECT_EQ(script->cibles[1].delaiConnexionMs, delaisCourts().connexionReseau);
    EXPECT_EQ(script->cibles[2].adresseBluetooth, QStringLiteral("66:22:AA:01:02:03"));
    // The outer parentheses keep the commas of the braced list from being read as extra macro
    // arguments.
    EXPECT_EQ(script->types,
              (QList<TypeConnexionImprimante>{TypeConnexionImprimante::usb, TypeConnexionImprimante::reseau,
                                              TypeConnexionImprimante::bluetooth}));
}

TEST_F(MoteurImpressionTest, BluetoothReceivesTimedBlocksAndStopsAtARefusal) {
    // 1300 bytes give two full blocks of 512 and a rest of 1300 - 1024 = 276.
    const QByteArray flux(1300, 'x');
    EXPECT_EQ(imprimer(flux, imprimanteBluetooth(QStringLiteral("b"))).statut, StatutImpression::succes);
    ASSERT_EQ(script->envoyes.size(), 3);
    EXPECT_EQ(script->envoyes[0].size(), 512);
    EXPECT_EQ(script->envoyes[1].size(), 512);
    EXPECT_EQ(script->envoyes[2].size(), 276);
    EXPECT_EQ(script->envoyes.join(), flux);
    // A pause between blocks, and a longer one before the disconnection.
    EXPECT_GE(script->instantsEnvois[1] - script->instantsEnvois[0], delaisCourts().pauseEntreBlocs);
    EXPECT_GE(script->instantsEnvois[2] - script->instantsEnvois[1], delaisCourts().pauseEntreBlocs);
    EXPECT_GE(script->instantsDeconnexions[0] - script->instantsEnvois[2],
              delaisCourts().pauseAvantDeconnexionBluetooth);

    // Only the blocks are cleared. The disconnection times keep adding up, which the count of 3 at
    // the end relies on.
    script->envoyes.clear();
    // 1024 is exactly two blocks, so no empty third block may follow.
    EXPECT_EQ(imprimer(QByteArray(1024, 'y'), imprimanteBluetooth(QStringLiteral("b"))).statut,
              StatutImpression::succes);
    EXPECT_EQ(script->envoyes.size(), 2);

    // The second block refused: the third is never sent.
    script->envoyes.clear();
    // One answer is used for each send, in order: the first block is accepted, the second refused.
    script->envois = {true, false};
    const ResultatImpression refus = imprimer(flux, imprimanteBluetooth(QStringLiteral("b")));
    EXPECT_EQ(refus.statut, StatutImpression::erreurImpression);
    EXPECT_EQ(refus.message, QStringLiteral("L’imprimante n’a pas accepté le ticket."));
    // The refused block is recorded as well, so the two entries are the accepted one and the
    // refused one.
    EXPECT_EQ(script->envoyes.size(), 2);
    // One disconnection for each of the three jobs of this test, the refused one included.
    EXPECT_EQ(script->instantsDeconnexions.size(), 3);
}

TEST_F(MoteurImpressionTest, TheSendWaitCountsFromTheLastByteTaken) {
    // A send answered after three waits, but moving all along, succeeds.
    script->delaiEnvoiMs = 900;
    script->ticksProgression = 8;
    script->intervalleTicksMs = 100;
    EXPECT_EQ(imprimer(kTicket, imprimanteReseau(QStringLiteral("a"))).statut, StatutImpression::succes);

    // The same send that stops moving expires.
    script->ticksProgression = 2;
    const ResultatImpression r = imprimer(kTicket, imprimanteReseau(QStringLiteral("a")));
    EXPECT_EQ(r.statut, StatutImpression::connexionImpossible);
    EXPECT_EQ(r.message, QStringLiteral("La connexion à l’imprimante a expiré."));
    // A connector that cannot connect, or fails, ends the same way: disconnected, flag cleared.
    script->delaiEnvoiMs = 0;
    // A false answer is a refused connection and has its own message, unlike the empty value used
    // earlier, which gives no answer and ends in a timeout.
    script->connexion = false;
    EXPECT_EQ(imprimer(kTicket, imprimanteReseau(QStringLiteral("a"))).message,
              QStringLiteral("Impossible de se connecter à l’imprimante."));
    // The connection is accepted again so that the failure set on the next line decides the
    // message.
    script->connexion = true;
    script->leverALaConnexion = true;
    EXPECT_EQ(imprimer(kTicket, imprimanteReseau(QStringLiteral("a"))).message,
              QStringLiteral("L’impression a échoué. La vente reste enregistrée."));
    // Four jobs ran: one success, one expiry, one refused connection and one failure. Each
    // disconnected once.
    EXPECT_EQ(script->instantsDeconnexions.size(), 4);
    EXPECT_FALSE(service.impressionEnCours());
}

TEST_F(MoteurImpressionTest, DiscoveryEndsOnSilenceOrAtThirtyDevices) {
    // Runs one search to its end and returns the list and the exception side by side, with one of
    // them filled. The callbacks write into locals of this lambda, so it has to wait for an answer
    // before returning.
    const auto rechercher = [&](TypeConnexionImprimante type) {
        std::optional<QList<ImprimanteDetectee>> trouvees;
        std::exception_ptr erreur;
        service.rechercherImprimantes(
            type, [&](const QList<ImprimanteDetectee>& l) { trouvees = l; },
            [&](std::exception_ptr e) { erreur = e; });
        EXPECT_TRUE(attendre([&] { return trouvees || erreur; }));
        return std::make_pair(trouvees, erreur);
    };
    // Network printers are typed in: no connector is asked.
    EXPECT_EQ(rechercher(TypeConnexionImprimante::reseau).first, QList<ImprimanteDetectee>{});
    EXPECT_TRUE(script->types.isEmpty());

    // Five more devices than the limit of 30, so the search has to be cut short.
    for (int i = 0; i < 35; ++i) {
        script->appareils << ImprimanteDetectee{QStringLiteral("P%1").arg(i),
                                                QStringLiteral("00:11:22:33:44:%1").arg(i), std::nullopt,
                                                std::nullopt};
    }
    script->intervalleAppareilsMs = 5;
    const auto trente = rechercher(TypeConnexionImprimante::bluetooth).first;
    ASSERT_TRUE(trente);
    EXPECT_EQ(trente->size(), 30);
    EXPECT_EQ(trente->first().nom, QStringLiteral("P0"));
    // The network search above asked no connector, so this single stop belongs to the search that
    // reached the limit.
    EXPECT_EQ(script->arrets, 1);

    // Two devices, then silence: the search ends normally after the silent wait.
    script->appareils = script->appareils.mid(0, 2);
    // The connector no longer announces its end, which leaves silence as the only way for this
    // search to finish.
    script->finRecherche = false;
    QElapsedTimer duree;
    duree.start();
    const auto deux = rechercher(TypeConnexionImprimante::usb).first;
    ASSERT_TRUE(deux);
    EXPECT_EQ(deux->size(), 2);
    EXPECT_GE(duree.elapsed(), delaisCourts().silenceRecherche);

    script->echecRecherche = QStringLiteral("adaptateur absent");
    EXPECT_TRUE(rechercher(TypeConnexionImprimante::bluetooth).second);
    // The scripted failure is removed first, so the exception that follows can only come from the
    // withdrawn right.
    script->echecRecherche.reset();
    autorisations.retirer(kConfigurer);
    const auto refus = rechercher(TypeConnexionImprimante::bluetooth).second;
    ASSERT_TRUE(refus);
    // The type behind an exception pointer can only be checked by throwing it again.
    EXPECT_THROW(std::rethrow_exception(refus), PermissionRefuseeException);
}

TEST_F(MoteurImpressionTest, TheFailedPrintQueueKeepsOneEntryPerSaleAndPrinter) {
    // Equal arguments build equal entries, date included, which the whole-entry comparison below
    // needs. The 250 ms make the fraction visible in the stored text.
    const auto tentative = [](qint64 vente, const QString& imprimante, int nombre) {
        TentativeImpression t;
        t.venteId = vente;
        t.reference = QStringLiteral("VTE-%1").arg(vente);
        t.imprimanteId = imprimante;
        t.dateTentative = QDateTime(QDate(2026, 3, 2), QTime(10, 15, 30, 250));
        t.nombreTentatives = nombre;
        t.dernierStatut = StatutImpression::connexionImpossible;
        return t;
    };
    service.ajouterTentative(tentative(7, QStringLiteral("a"), 1));
    service.ajouterTentative(tentative(8, QStringLiteral("a"), 1));
    // Same sale and printer as the first entry: it replaces that one and goes to the end, so the
    // order becomes sale 8, then sale 7 with 2 attempts.
    service.ajouterTentative(tentative(7, QStringLiteral("a"), 2));
    QList<TentativeImpression> file = service.recupererTentatives();
    ASSERT_EQ(file.size(), 2);
    EXPECT_EQ(file[0].venteId, 8);
    EXPECT_EQ(file[1], tentative(7, QStringLiteral("a"), 2));
    // Fixes the stored form: field order, date with milliseconds and status by name. The text is
    // compared up to the start of the second entry.
    EXPECT_TRUE(stocke(cleFile()).value_or(QString()).startsWith(
        QStringLiteral(R"([{"venteId":8,"reference":"VTE-8","imprimanteId":"a",)"
                       R"("dateTentative":"2026-03-02T10:15:30.250","nombreTentatives":1,)"
                       R"("dernierStatut":"connexionImpossible"},{"venteId":7,)")))
        << stocke(cleFile()).value_or(QString()).toStdString();

    // Entries of no sale or retried too often are not returned and go at the next write.
    stocker(cleFile(),
            QStringLiteral(R"([{"venteId":0,"imprimanteId":"a"},{"venteId":3,"nombreTentatives":6},)"
                           R"({"venteId":4,"nombreTentatives":"deux"},{"venteId":5,"imprimanteId":"a"}])"));
    file = service.recupererTentatives();
    // Sale 5 is kept although it has no reference, date or count, so those may be absent from a
    // stored entry.
    ASSERT_EQ(file.size(), 1);
    EXPECT_EQ(file[0].venteId, 5);
    // No entry matches sale 99, yet the call still writes the list back, and the three rejected
    // entries disappear from the store.
    service.supprimerTentative(99, QStringLiteral("a"));
    EXPECT_EQ(stocke(cleFile()).value_or(QString()).count(QStringLiteral("venteId")), 1);
    service.supprimerTentative(5, QStringLiteral("a"));
    // An emptied queue stays stored as an empty array; the setting is not removed.
    EXPECT_EQ(stocke(cleFile()), QStringLiteral("[]"));
}

TEST_F(MoteurImpressionTest, QueueWritesNeedTheCodeOfASalePrint) {
    // Sale and printer identify an entry, so the other fields can keep their defaults.
    TentativeImpression t;
    t.venteId = 1;
    t.imprimanteId = QStringLiteral("a");
    // A cashier, who prints sales, records and clears its entries.
    autorisations.retirer(kConfigurer);
    autorisations.retirer(kModifier);
    EXPECT_NO_THROW(service.ajouterTentative(t));
    EXPECT_NO_THROW(service.supprimerTentative(1, QStringLiteral("a")));
    // Swaps one code for the other, to show that either of them is enough by itself.
    autorisations.retirer(kUtiliser);
    autorisations.accorder(kReimprimer);
    EXPECT_NO_THROW(service.ajouterTentative(t));
    // Neither code: refused, nothing written.
    autorisations.retirer(kReimprimer);
    // Holds the entry just added under kReimprimer, so a refused removal that still wrote would
    // show up as a change.
    const auto avant = stocke(cleFile());
    EXPECT_THROW(service.ajouterTentative(t), PermissionRefuseeException);
    EXPECT_THROW(service.supprimerTentative(1, QStringLiteral("a")), PermissionRefuseeException);
    EXPECT_EQ(stocke(cleFile()), avant);
    // Reading the queue works without either code; only the writes are refused.
    EXPECT_EQ(service.recupererTentatives().size(), 1);
}
