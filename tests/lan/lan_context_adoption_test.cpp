/*
 * Plays a device that joins a principal device, adopts its enterprise and then exchanges data with
 * it. Two databases face each other, `boutique` on the principal side and `poste` on the joining
 * side; uuids link their rows, while numeric ids belong to one side only. The fixture pairs the
 * device, a test then shows a proposal and adopts it, and from there resolve turns local ids into
 * the server's. The last tests put the mapping gateway in front of a recording remote, to compare
 * what goes in with what comes out. Adoption must come before any resolve or exchange.
 */
#include "core/enterprise_context_service.h"
#include "core/permission_refusee_exception.h"
#include "core/settings_store.h"
#include "lan/lan_context_adoption_service.h"
#include "lan/lan_join_client_service.h"
#include "lan/lan_join_exception.h"
#include "lan/lan_join_serveur_fixture.h"
#include "lan/lan_mapped_synchronisation_gateway.h"
#include "support/session_de_test.h"
#include "sync_engine/synchronisation_mode.h"

#include <QPromise>
#include <gtest/gtest.h>

using namespace zelvan;
using namespace zelvan::test;

namespace {

using json = nlohmann::ordered_json;

// Publishes no restriction, so the context service built over it is held back by none.
class SansRestriction : public SourceRestrictionSession {
public:
    std::optional<RestrictionSession> restrictionPubliee() const override { return std::nullopt; }
};

// The joining device's own shop database in front of the principal device of the fixture,
// paired for both establishments through the real join routes.
class LanContextAdoption : public LanJoinServeurFixture {
protected:
    // The order is that of a real joining: the request, the approval on the principal device, then
    // the completion, whose result is dereferenced and so needs the approval first. The client is
    // local, but the pairing it obtained stays in `pairingsClient`, where the tests read it.
    LanContextAdoption() {
        const LanPairingRequest requete = demande();
        const LanJoinContract c = code(requete);
        LanJoinClientService client(api, pairingsClient, horlogeClient);
        client.requestAssociation(c, QStringLiteral("sha256:caisse-2"), QStringLiteral("ZelVan linux"));
        service.approvePairing({premier, second}, requete.pairingId);
        pairing = *client.completeWhenApproved(c);
    }

    // The enterprise of the principal device, already on this device under its uuid (another
    // name, another id), with its first establishment.
    void memesUuids() {
        // The uuid matches the principal device's enterprise while the name does not, so a match
        // can only come from the uuid.
        entrepriseLocale = poste.db().rawInsert(
            "INSERT INTO entreprises (uuid, nomCommercial, "
            "raisonSociale, actif, dateCreation, dateModification) "
            "VALUES ('ent-7', 'Chez Awa', 'Chez Awa', 1, '2026-01-01T08:00:00', '2026-01-01T08:00:00')");
        // Only the first establishment is inserted: adoption has to match "etab-a" and create
        // "etab-b", both paths in one call.
        etablissementLocal = poste.db().rawInsert(
            "INSERT INTO etablissements (uuid, entrepriseId, code, "
            "nom, actif, dateCreation, dateModification) "
            "VALUES ('etab-a', ?, 'COT', 'Cotonou local', 1, '2026-01-01T08:00:00', '2026-01-01T08:00:00')",
            {entrepriseLocale});
    }

    // Stands for what the user is shown before choosing. Adoption takes it back and compares it
    // with what the server offers at that moment.
    LanContextCatalog proposition() { return adoption.discover(pairing); }
    // Reads the store again on each call and so shows what adoption saved, whereas the member
    // `pairing` stays as it was after the joining, without a catalogue.
    LanClientPairing actif() { return *pairingsClient.loadActive(); }
    qint64 compter(const QString& sql, const QVariantList& args = {}) {
        return poste.db().scalar(sql, args)->toLongLong();
    }
    std::optional<QString> reglage(const QString& cle) { return SettingsStore::lire(poste.db(), cle); }

    // An action that succeeds gives an empty text, which differs from each expected message.
    template <typename Action> static QString echec(Action&& action) {
        try {
            action();
        } catch (const ZelvanException& e) {
            return e.message();
        }
        return {};
    }

    // The members are declared in order of use: the context service is built over this database,
    // and the adoption over the contexts and the rights. Moving one below its user would hand out
    // an object not yet built.
    TestDatabase poste{TestDatabase::Depart::Modele};
    SansRestriction sansRestriction;
    EnterpriseContextService contextes{poste.helper(), sansRestriction, horlogeClient};
    // Holds the one right that adoption asks for; tests withdraw it, and grant it back when they
    // go on.
    AutorisationsDeTest droits{{QStringLiteral("parametres.modifier")}};
    int lecturesCatalogue = 0;
    LanContextAdoptionService adoption{pairingsClient,
                                       poste.helper(),
                                       contextes,
                                       droits,
                                       [this](const LanClientPairing& p, const QString& credential) {
                                           // Counts each catalogue read before handing it to the
                                           // real API, so a test can prove how often the server
                                           // was asked.
                                           ++lecturesCatalogue;
                                           return api.contexts(p, credential);
                                       },
                                       horlogeClient};
    LanClientPairing pairing;
    qint64 entrepriseLocale = 0;
    qint64 etablissementLocal = 0;
};

// The local enterprise already has the uuid of the principal device, so no confirmation is asked.
TEST_F(LanContextAdoption, SameUuidsAreAdoptedBoundAndTurnedHybride) {
    memesUuids();
    const LanContextCatalog vue = proposition();
    // Names changed on the principal device since the proposal was shown: still the same
    // catalogue, since ids, uuids and codes did not change.
    boutique.db().execute("UPDATE etablissements SET nom = nom || ' (renommé)'");
    // Taken just before the adoption, since the joining may already have moved the revision.
    const int revision = pairingsClient.configurationRevision();
    const EnterpriseContext contexte = adoption.adopt(QStringLiteral("etab-a"), pairing, vue);

    // Matched, never modified: the local names and ids stay.
    EXPECT_EQ(contexte.entrepriseId(), entrepriseLocale);
    EXPECT_EQ(contexte.etablissementId(), etablissementLocal);
    EXPECT_EQ(contexte.etablissement.nom, "Cotonou local");
    // The binding is a setting keyed by the enterprise's uuid, whose value is the id of the server
    // it belongs to.
    EXPECT_EQ(reglage(LanContextAdoptionService::bindingKey("ent-7")), identity.serverId);
    // The second establishment is made, not principal, in the local enterprise.
    const auto cree = poste.db().firstRow("SELECT * FROM etablissements WHERE uuid = 'etab-b'");
    ASSERT_TRUE(cree.has_value());
    EXPECT_EQ(cree->value("entrepriseId").toLongLong(), entrepriseLocale);
    EXPECT_EQ(cree->value("code").toString(), "PNV");
    EXPECT_EQ(cree->value("principal").toLongLong(), 0);
    ASSERT_TRUE(actif().contextCatalog.has_value());
    // The catalogue kept is the one read during the adoption, not the proposal shown earlier: it
    // carries the new name.
    EXPECT_EQ(actif().contextCatalog->establishments().first().nom, "Boutique COT (renommé)");
    EXPECT_EQ(pairingsClient.configurationRevision(), revision + 1);
    // The adopted establishment is also the active context at once.
    EXPECT_EQ(contextes.contexte().value()->etablissementId(), etablissementLocal);

    // Built over the same settings table that the test reads, so the modes written below can be
    // checked by key.
    SynchronisationSettingsService reglages([&](const QString& cle) { return reglage(cle); },
                                            [&](const QString& cle, const QString& valeur) {
                                                SettingsStore::ecrire(poste.db(), cle, valeur, "t");
                                            },
                                            droits);
    adoption.enableAuthorizedContexts(reglages);
    const qint64 autreLocal = cree->value("id").toLongLong();
    // Both establishments turn hybrid under their local ids, including the one just created and
    // not only the one chosen.
    for (const qint64 e : {etablissementLocal, autreLocal})
        EXPECT_EQ(reglage(SynchronisationSettingsService::cle(entrepriseLocale, e)), "hybride") << e;
}

TEST_F(LanContextAdoption, ADistinctEnterpriseIsCreatedOnlyOnConfirmation) {
    // This device holds only its default enterprise, of another uuid.
    const LanContextCatalog vue = proposition();
    const qint64 avant = compter("SELECT COUNT(*) FROM entreprises");
    // Without the fourth argument, an enterprise that matches no local uuid is refused with
    // nothing written.
    EXPECT_EQ(echec([&] { adoption.adopt("etab-a", pairing, vue); }),
              "Entreprise distincte : confirmez sa création séparée. Aucune fusion ne sera effectuée.");
    EXPECT_EQ(compter("SELECT COUNT(*) FROM entreprises"), avant);
    EXPECT_FALSE(reglage(LanContextAdoptionService::bindingKey("ent-7")).has_value());
    EXPECT_FALSE(actif().contextCatalog.has_value());

    // A user tied to the default enterprise may not work in the new one: all undone.
    const auto defaut =
        poste.db().firstRow("SELECT e.id AS e, t.id AS t FROM entreprises e JOIN etablissements "
                            "t ON t.entrepriseId = e.id LIMIT 1");
    // Ties the active user to the default establishment alone, so the new enterprise falls outside
    // what that user may use.
    contextes.activerPourUtilisateur(defaut->value("e").toLongLong(), defaut->value("t").toLongLong(),
                                     {defaut->value("t").toLongLong()});
    EXPECT_THROW(adoption.adopt("etab-a", pairing, vue, true), StateError);
    EXPECT_EQ(compter("SELECT COUNT(*) FROM entreprises"), avant);
    // Counted by uuid, so that an establishment left by a half-done creation would be seen even if
    // its enterprise were gone.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM etablissements WHERE uuid IN ('etab-a', 'etab-b')"), 0);
    EXPECT_FALSE(reglage(LanContextAdoptionService::bindingKey("ent-7")).has_value());

    // With no active user context the same call passes, which shows that the tie alone caused the
    // refusal.
    contextes.vider();
    // Chooses the second establishment, to prove that the context follows the choice and not the
    // first line of the catalogue.
    const EnterpriseContext contexte = adoption.adopt("etab-b", pairing, vue, true);
    const auto e = poste.db().firstRow("SELECT * FROM entreprises WHERE uuid = 'ent-7'");
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->value("raisonSociale").toString(), "Boutique Awa");
    EXPECT_EQ(e->value("pays").toString(), "Cameroun");
    EXPECT_EQ(e->value("devise").toString(), "FCFA");
    EXPECT_EQ(e->value("fuseauHoraire").toString(), "Africa/Douala");
    EXPECT_EQ(contexte.entrepriseId(), e->value("id").toLongLong());
    EXPECT_EQ(contexte.etablissement.uuid, "etab-b");
    // Both establishments are created although one was chosen, and neither is marked principal.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM etablissements WHERE entrepriseId = ? AND principal = 0",
                      {contexte.entrepriseId()}),
              2);
}

// Each refusal of adoption leaves the database and the pairing as they were.
TEST_F(LanContextAdoption, ConflictsStopTheAdoption) {
    memesUuids();
    const LanContextCatalog vue = proposition();
    // `preparer` sets one conflict up and `defaire` takes it away again, so the cases can follow
    // one another on the same database.
    struct Cas {
        const char* nom;
        std::function<void()> preparer;
        std::function<void()> defaire;
        QString uuid;
        const char* message;
    };
    const QList<Cas> cas = {
        {"même code, autre uuid",
         [&] {
             // The code PNV is the one that "etab-b" has on the server. The adoption asks for
             // "etab-a", which matches, yet it must stop because the other establishment cannot be
             // created beside this row.
             poste.db().execute(
                 "INSERT INTO etablissements (uuid, entrepriseId, code, nom, actif, dateCreation, "
                 "dateModification) VALUES ('etab-x', ?, 'PNV', 'Autre', 1, '2026-01-01T08:00:00', "
                 "'2026-01-01T08:00:00')",
                 {entrepriseLocale});
         },
         [&] { poste.db().execute("DELETE FROM etablissements WHERE uuid = 'etab-x'"); }, "etab-a",
         "Conflit de contexte : même code pour des UUID différents."},
        {"rattachée ailleurs",
         [&] {
             // The enterprise matches by uuid, but its binding names another server.
             SettingsStore::ecrire(poste.db(), LanContextAdoptionService::bindingKey("ent-7"), "srv-autre",
                                   "t");
         },
         [&] { SettingsStore::supprimer(poste.db(), {LanContextAdoptionService::bindingKey("ent-7")}); },
         "etab-a", "Conflit de contexte : entreprise rattachée à un autre serveur."},
        {"établissement d’une autre entreprise",
         [&] { poste.db().execute("UPDATE etablissements SET entrepriseId = 1 WHERE uuid = 'etab-a'"); },
         [&] {
             // Moved back under its own enterprise, so that the next case does not start with this
             // conflict.
             poste.db().execute("UPDATE etablissements SET entrepriseId = ? WHERE uuid = 'etab-a'",
                                {entrepriseLocale});
         },
         "etab-a", "Conflit de contexte : établissement ambigu ou rattaché à une autre entreprise."},
        {"non proposé", [] {}, [] {}, "etab-z", "Établissement UUID non autorisé."},
    };
    const qint64 etablissements = compter("SELECT COUNT(*) FROM etablissements");
    for (const Cas& k : cas) {
        SCOPED_TRACE(k.nom);
        k.preparer();
        // Counted after the preparation, which may itself add a row: with N establishments at the
        // start, the first case has N + 1 here and must still have N + 1 after the refusal.
        const qint64 apresPreparation = compter("SELECT COUNT(*) FROM etablissements");
        EXPECT_EQ(echec([&] { adoption.adopt(k.uuid, pairing, vue); }), QString::fromUtf8(k.message));
        EXPECT_EQ(compter("SELECT COUNT(*) FROM etablissements"), apresPreparation);
        EXPECT_FALSE(actif().contextCatalog.has_value());
        k.defaire();
    }
    // Proves that each case undid its own preparation.
    EXPECT_EQ(compter("SELECT COUNT(*) FROM etablissements"), etablissements);

    // A proposal that no longer matches what the server offers.
    const LanContextCatalog autre(vue.serverId(), vue.deviceId(), vue.entrepriseId(), vue.entrepriseUuid(),
                                  vue.nomEntreprise(), {vue.establishments().first()});
    // The chosen "etab-a" is in both catalogues; the refusal comes from the list, which has one
    // establishment where the server offers two.
    EXPECT_EQ(echec([&] { adoption.adopt("etab-a", pairing, autre); }),
              "Les contextes autorisés ont changé. Actualisez la proposition.");

    // Without the right, showing a proposal is refused as well as adopting it.
    droits.retirer("parametres.modifier");
    EXPECT_THROW(adoption.adopt("etab-a", pairing, vue), PermissionRefuseeException);
    EXPECT_THROW(adoption.discover(pairing), PermissionRefuseeException);
}

TEST_F(LanContextAdoption, ResolveMapsToTheServerIdsAndReadsTheCatalogueOncePerRun) {
    memesUuids();
    adoption.adopt("etab-a", pairing, proposition());
    const LanClientPairing adopte = actif();
    // Holds the ids of this device, as the rest of the application knows them. The device id must
    // be that of the pairing, or resolve refuses.
    const SyncAuthContext local{QStringLiteral("jeton"), adopte.deviceId, entrepriseLocale,
                                etablissementLocal, 42};

    const LanResolvedContext r = adoption.resolve(adopte, local);
    // Only the enterprise and establishment ids are replaced by the server's; the token, the
    // device and the last value pass unchanged.
    EXPECT_EQ(r.serverAuth, (SyncAuthContext{"jeton", adopte.deviceId, entreprise, premier, 42}));
    EXPECT_EQ(r.establishment.uuid, "etab-a");

    // A run asks its own access check, not the settings right, and reads the catalogue once
    // for ten exchanges.
    droits.retirer("parametres.modifier");
    // Incremented by the run's own check, which is asked on each exchange: ten resolves give ten
    // checks but a single catalogue read.
    int acces = 0;
    LanContextRun run([&] { ++acces; });
    // Back to zero, since the proposal, the adoption and the first resolve have already read the
    // catalogue.
    lecturesCatalogue = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(adoption.resolve(adopte, local, &run).serverAuth.etablissementId, premier);
    EXPECT_EQ(lecturesCatalogue, 1);
    EXPECT_EQ(run.catalogueReads(), 1);
    EXPECT_EQ(acces, 10);
    // The same call without a run falls back on the settings right, withdrawn above.
    EXPECT_THROW(adoption.resolve(adopte, local), PermissionRefuseeException);
    droits.accorder("parametres.modifier");

    // The binding row alone is gone (a reset of the commercial data): bound again by uuid.
    SettingsStore::supprimer(poste.db(), {LanContextAdoptionService::bindingKey("ent-7")});
    // Resolving writes the missing binding back instead of refusing, because the uuids still
    // match.
    EXPECT_EQ(adoption.resolve(adopte, local).serverAuth.entrepriseId, entreprise);
    EXPECT_EQ(reglage(LanContextAdoptionService::bindingKey("ent-7")), identity.serverId);

    struct Cas {
        const char* nom;
        SyncAuthContext contexte;
        LanClientPairing pairing;
        const char* message;
    };
    // Each copy differs from the valid context by one field, so its refusal can only come from
    // that field.
    SyncAuthContext autreAppareil = local;
    autreAppareil.deviceId = "sha256:autre";
    SyncAuthContext autreEtablissement = local;
    // Far beyond the few ids of this database, so it names no row.
    autreEtablissement.etablissementId = etablissementLocal + 1000;
    const QList<Cas> cas = {
        {"sans catalogue", local, pairing, "Adoption explicite du contexte LAN requise."},
        {"autre appareil", autreAppareil, adopte, "Adoption explicite du contexte LAN requise."},
        {"établissement inconnu", autreEtablissement, adopte,
         "Conflit de contexte : mapping SQLite invalide."},
    };
    for (const Cas& k : cas)
        EXPECT_EQ(echec([&] { adoption.resolve(k.pairing, k.contexte); }), QString::fromUtf8(k.message))
            << k.nom;

    // An inactive establishment is refused with the same message as an unknown one.
    poste.db().execute("UPDATE etablissements SET actif = 0 WHERE id = ?", {etablissementLocal});
    EXPECT_EQ(echec([&] { adoption.resolve(adopte, local); }),
              "Conflit de contexte : mapping SQLite invalide.");
    poste.db().execute("UPDATE etablissements SET actif = 1 WHERE id = ?", {etablissementLocal});

    // The server moved the establishment to another id: refused on a catalogue just read. A
    // run's kept catalogue that no longer maps is read again, once, by its next exchange.
    boutique.db().execute("UPDATE etablissements SET uuid = 'etab-a2' WHERE uuid = 'etab-a'");
    // "etab-a" now names the server row that was "etab-b", so its id is no longer the one adopted.
    // The line above frees the uuid first, so that two rows never share it.
    boutique.db().execute("UPDATE etablissements SET uuid = 'etab-a' WHERE uuid = 'etab-b'");
    LanContextRun autreRun([] {});
    EXPECT_EQ(echec([&] { adoption.resolve(adopte, local, &autreRun); }),
              "Les droits ou le mapping du serveur ont changé.");
    // A catalogue just read is not read a second time when it fails to map.
    EXPECT_EQ(autreRun.catalogueReads(), 1);
    // Undoes the exchange in the reverse order, again without two rows under one uuid.
    boutique.db().execute("UPDATE etablissements SET uuid = 'etab-b' WHERE uuid = 'etab-a'");
    boutique.db().execute("UPDATE etablissements SET uuid = 'etab-a' WHERE uuid = 'etab-a2'");
    EXPECT_EQ(adoption.resolve(adopte, local, &autreRun).serverAuth.etablissementId, premier);
    EXPECT_EQ(adoption.resolve(adopte, local, &autreRun).serverAuth.etablissementId, premier);
    // One read for the refusal and one for the resolve that followed; the last resolve used the
    // catalogue kept by the second read.
    EXPECT_EQ(autreRun.catalogueReads(), 2);
}

// A remote that records what reaches it and answers fixed replies.
class PasserelleEnregistreuse : public SynchronisationRemoteGateway {
public:
    // The future is already finished when it is returned, so the tests need no event loop to get
    // the value. The result outlives the local promise because the future shares its state.
    template <typename T> static QFuture<T> pret(T valeur) {
        QPromise<T> p;
        p.start();
        p.addResult(std::move(valeur));
        p.finish();
        return p.future();
    }
    QFuture<SyncServerStatus> status(const SyncAuthContext& c) override {
        contextes.append(c);
        return pret(SyncServerStatus{std::nullopt, true, std::nullopt});
    }
    QFuture<SyncPushResult> push(const SyncPushBatch& b) override {
        contextes.append(b.context);
        lots.append(b);
        return pret(SyncPushResult{});
    }
    QFuture<SyncPullResult> pull(const SyncAuthContext& c, const std::optional<QString>&,
                                 std::optional<int>) override {
        contextes.append(c);
        // The test sets this reply beforehand, and it is given again on each pull until changed.
        return pret(reponseTirage);
    }
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& c, const SyncBootstrapPage& p) override {
        contextes.append(c);
        pages.append(p);
        return pret(SyncBootstrapResult{true, false});
    }
    // Filled by all four calls in the order they arrive, so the last entry is the context of the
    // latest exchange.
    QList<SyncAuthContext> contextes;
    QList<SyncPushBatch> lots;
    QList<SyncBootstrapPage> pages;
    SyncPullResult reponseTirage;
};

class LanMappedGateway : public LanContextAdoption {
protected:
    // The adoption comes before the gateway, which is given the active pairing: without the saved
    // catalogue each exchange would be refused.
    LanMappedGateway() {
        memesUuids();
        adoption.adopt("etab-a", pairing, proposition());
        // The remote is a member of the fixture, so the shared pointer gets a deleter that does
        // nothing. It must outlive the gateway, and does because it is declared before it.
        passerelle = std::make_unique<LanMappedSynchronisationGateway>(
            std::shared_ptr<SynchronisationRemoteGateway>(&distante, [](SynchronisationRemoteGateway*) {}),
            adoption, actif());
        local = {QStringLiteral("jeton"), actif().deviceId, entrepriseLocale, etablissementLocal, 3};
    }

    // The scope, the tenant and the expected version are set to values that must not reach the
    // server with a product, so a gateway that merely forwarded the event would be caught.
    SyncOutboxEvent evenement(const QString& type, const QString& id, const json& payload) const {
        SyncOutboxEvent e;
        e.eventId = "evt-" + id;
        e.entityType = type;
        e.entityId = id;
        e.payload = QString::fromStdString(payload.dump());
        e.entrepriseId = entrepriseLocale;
        e.etablissementId = etablissementLocal;
        e.scope = SyncScope::Enterprise;
        e.tenantId = "t";
        e.expectedServerVersion = 4;
        return e;
    }
    // The future throws again, on result(), the exception it holds. A refusal thrown by the call
    // itself, before a future exists, would escape this helper.
    template <typename T> static QString echecFutur(QFuture<T> f) {
        return echec([&] { f.result(); });
    }

    PasserelleEnregistreuse distante;
    std::unique_ptr<LanMappedSynchronisationGateway> passerelle;
    SyncAuthContext local;
};

TEST_F(LanMappedGateway, PushSendsServerIdsAndNoLocalIds) {
    // The three numeric ids stand between the business keys, so the text compared below shows both
    // their removal and the order of what remains.
    const json payload = {{"id", 12},
                          {"syncId", "p-1"},
                          {"entrepriseId", entrepriseLocale},
                          {"nom", "Riz"},
                          {"etablissementId", etablissementLocal},
                          {"prix", 1500}};
    const SyncPushBatch lot{local, {evenement("product", "p-1", payload)}};
    passerelle->push(lot).waitForFinished();
    ASSERT_EQ(distante.lots.size(), 1);
    const SyncPushBatch& envoye = distante.lots.front();
    EXPECT_EQ(envoye.context.entrepriseId, entreprise);
    EXPECT_EQ(envoye.context.etablissementId, premier);
    EXPECT_EQ(envoye.context.token, "jeton");
    const SyncOutboxEvent& e = envoye.events.front();
    // The other keys keep their order.
    EXPECT_EQ(e.payload, R"({"syncId":"p-1","nom":"Riz","prix":1500})");
    EXPECT_EQ(e.entrepriseId, entreprise);
    EXPECT_EQ(e.etablissementId, premier);
    // The event was made with the enterprise scope; a product leaves with the establishment's.
    EXPECT_EQ(e.scope, SyncScope::Establishment);
    EXPECT_FALSE(e.tenantId.has_value());
    EXPECT_FALSE(e.expectedServerVersion.has_value());

    // Each refusal aborts the whole push before anything is sent.
    SyncOutboxEvent autreContexte = evenement("product", "p-2", json::object());
    autreContexte.etablissementId = etablissementLocal + 1;
    // Each event breaks one rule: an id from another context, as a number or as text, an event of
    // another establishment, a transfer to an unknown place, or a uuid that is absent from the
    // catalogue or differs from the entity it describes.
    const struct {
        SyncOutboxEvent evenement;
        const char* message;
    } refus[] = {
        {evenement("product", "p-2", {{"entrepriseId", entrepriseLocale + 4}}),
         "ID numérique injecté depuis un autre contexte."},
        {evenement("product", "p-2", {{"etablissementId", "99"}}),
         "ID numérique injecté depuis un autre contexte."},
        {autreContexte, "Événement issu d’un autre contexte local."},
        {evenement(
             "stockTransfer", "tr-1",
             {{"sourceEstablishmentUuid", "etab-a"}, {"destinationEstablishmentUuid", "etab-ailleurs"}}),
         "Établissement du transfert non autorisé."},
        {evenement("establishment", "etab-b", {{"uuid", "etab-b"}}),
         "Payload de contexte non autorisé ou incohérent."},
        {evenement("enterprise", "ent-7", {{"uuid", "ent-8"}}),
         "Payload de contexte non autorisé ou incohérent."},
        {evenement("customer", "c-1", {{"enterpriseUuid", "ent-8"}}),
         "Payload de contexte non autorisé ou incohérent."},
    };
    for (const auto& k : refus) {
        // The faulty event comes second, behind a good one, which shows that the good one is not
        // sent ahead of the refusal.
        const SyncPushBatch mauvais{local, {evenement("product", "p-3", json::object()), k.evenement}};
        EXPECT_EQ(echecFutur(passerelle->push(mauvais)), QString::fromUtf8(k.message))
            << k.evenement.payload.toStdString();
    }
    // Still the single batch of the first push.
    EXPECT_EQ(distante.lots.size(), 1);

    // An account snapshot leaves with the enterprise's scope: the server refuses it under any other.
    SyncOutboxEvent compte = evenement("enterpriseSecurity", "u-1", {{"userUuid", "u-1"}});
    // Starts from the establishment scope, so the enterprise scope seen at the remote can only
    // have been set by the gateway.
    compte.scope = SyncScope::Establishment;
    passerelle->push({local, {compte}}).waitForFinished();
    ASSERT_EQ(distante.lots.size(), 2);
    EXPECT_EQ(distante.lots.back().events.front().scope, SyncScope::Enterprise);
}

TEST_F(LanMappedGateway, PulledChangesLoseTheServerIdsAndBootstrapItemsAreChecked) {
    // Carries the server's own enterprise id, which is accepted and then removed, along with the
    // server's row id 77.
    SyncRemoteChange propre{"product",
                            "p-1",
                            SyncOperation::Update,
                            9,
                            QVariantMap{{"id", 77}, {"entrepriseId", entreprise}, {"nom", "Riz"}},
                            "enterprise"};
    distante.reponseTirage.changes = {propre};
    distante.reponseTirage.cursor = "c-9";
    distante.reponseTirage.securityRevision = 5;
    const SyncPullResult tire = passerelle->pull(local, std::nullopt, 100).result();
    ASSERT_EQ(tire.changes.size(), 1);
    EXPECT_EQ(tire.changes.front().data, (QVariantMap{{"nom", "Riz"}}));
    // The scope is rewritten on the way in as well: "enterprise" arrives, "establishment" comes
    // out.
    EXPECT_EQ(tire.changes.front().scope, "establishment");
    // The cursor and the security revision pass through untouched.
    EXPECT_EQ(tire.cursor, "c-9");
    EXPECT_EQ(tire.securityRevision, 5);
    EXPECT_EQ(distante.contextes.back().etablissementId, premier);

    // A change carrying this device's own enterprise id is not the server's.
    SyncRemoteChange etranger = propre;
    // Both databases number their rows independently, so the two ids may be equal. The local id
    // would then be a right one and nothing would be refused; in that case the next number is
    // used, 3 if both were 2.
    etranger.data["entrepriseId"] = entrepriseLocale == entreprise ? entreprise + 1 : entrepriseLocale;
    distante.reponseTirage.changes = {etranger};
    EXPECT_EQ(echecFutur(passerelle->pull(local, std::nullopt, 100)),
              "ID numérique injecté depuis un autre contexte.");

    // The product names neither a uuid nor a sync id. It is accepted all the same, and only its
    // numeric id is removed.
    SyncBootstrapPage page{
        "s-1",       "product", 1, true, std::vector<json>{json{{"id", 5}, {"nom", "Sans identité"}}},
        std::nullopt};
    EXPECT_TRUE(passerelle->bootstrap(local, page).result().accepted);
    EXPECT_EQ(distante.pages.back().items.front(), (json{{"nom", "Sans identité"}}));
    // The same item is refused once the page holds establishments, where it gives no uuid to match
    // with the catalogue.
    page.entityType = "establishment";
    EXPECT_EQ(echecFutur(passerelle->bootstrap(local, page)),
              "Payload de contexte non autorisé ou incohérent.");
}

TEST_F(LanMappedGateway, ARunReadsTheCatalogueOnceForItsExchanges) {
    passerelle->beginRun([] {});
    // The adoption in the fixture has already read the catalogue, so the count starts again here.
    lecturesCatalogue = 0;
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(passerelle->status(local).result().available);
    EXPECT_EQ(lecturesCatalogue, 1);
    passerelle->endRun();
    // Outside a run the catalogue kept is not used any more: this one exchange reads it again,
    // which makes 2.
    passerelle->status(local).waitForFinished();
    EXPECT_EQ(lecturesCatalogue, 2);
}

} // namespace
