// The longest wait of the window's thread while a page loads a large table: a repeating 1 ms
// timer on the UI event loop measures how late it fires while the checkout loads 100 000
// products, the register history 10 000 sessions, the stock journal opens on 1 000 000
// movements, the supplier debt list loads 10 000 debts, and the financial dashboard and the
// reports page each load a year of
// 1 000 000 sale lines, the assistant answers a question and the home page loads its alerts on
// them, the statistics page loads a year of them, the stock valuation opens on 100 000 products, a wedge
// reader types fifty codes into a counting session, each page pushed on a navigator in a shown window, until
// it shows its rows (and 100 ms after, for their painting). The same timer on an idle loop is the baseline.
// Each figure is the longest lateness in milliseconds over one 16 ms frame: at or under 1, the window never
// misses a frame.
#include "app/application_services.h"
#include "app/ouvertures_pages.h"
#include "assistant/ui/zelvan_ia_page.h"
#include "banc.h"
#include "cash/services_caisse.h"
#include "cash/ui/historique_caisses_page.h"
#include "catalogue/services_catalogue.h"
#include "core/database_connection.h"
#include "core/database_worker.h"
#include "core/horloge.h"
#include "core/secure_random.h"
#include "core/services_core.h"
#include "dashboard/ui/dashboard_page.h"
#include "finance/services_documents_finance.h"
#include "finance/services_finance.h"
#include "finance/ui/tableau_financier_page.h"
#include "inventory/inventaire_scan_continu_controller.h"
#include "inventory/services_documents_inventaire.h"
#include "inventory/services_inventaire.h"
#include "inventory/ui/ajouter_inventaire_page.h"
#include "inventory/ui/cloture_inventaire_page.h"
#include "inventory/ui/inventory_entries.h"
#include "lan/lan_client_pairing_store.h"
#include "lan/lan_configuration_revision.h"
#include "lan/lan_join_client_service.h"
#include "lan/lan_paired_devices.h"
#include "lan/lan_security_service.h"
#include "lan/nsd_lan_discovery_service.h"
#include "lan/services_lan.h"
#include "lan/ui/lan_join_client_page.h"
#include "lan/ui/lan_server_pairing_page.h"
#include "maintenance/services_maintenance.h"
#include "maintenance/ui/sauvegarde_page.h"
#include "platform/fuseau_horaire_processus.h"
#include "platform/images_produits.h"
#include "platform/in_process_lan_discovery_backend.h"
#include "platform/secret_store.h"
#include "reports/services_documents_rapports.h"
#include "reports/services_rapports.h"
#include "reports/ui/rapports_page.h"
#include "reports/ui/statistiques_page.h"
#include "reports/ui/valorisation_stock_page.h"
#include "sales/ui/ajouter_vente_page.h"
#include "security/services_securite.h"
#include "stock/services_stock.h"
#include "stock/ui/mouvements_stock_modele.h"
#include "stock/ui/mouvements_stock_page.h"
#include "supplier_accounts/ui/dettes_fournisseurs_modele.h"
#include "supplier_accounts/ui/dettes_fournisseurs_page.h"
#include "supplier_accounts/ui/supplier_accounts_entries.h"
#include "sync_engine/file_synchronisation.h"
#include "sync_engine/services_sync_engine.h"
#include "sync_engine/ui/synchronisation_outbox_page.h"
#include "sync_server/lan_server_database_helper.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/navigator.h"

#include "banc_donnees.h"
#include "banc_finance.h"
#include "banc_lan.h"
#include "releve_ratios.h"
#include "sql_brut.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMainWindow>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>

using namespace zelvan;
using namespace zelvan::mesure;

namespace {

// Measures how long the UI thread is kept from its event loop while a page opens or works.
// Typically a benchmark takes a shop's database, opens a Fenetre, and hands mesurerUiStall a
// function that builds the page and a test that tells when it is ready; rendre then gives the
// result to the library as manual time. The shops are built on first use and shared, so rows added
// and rights set by one benchmark are still there for the next. The main function drops them
// before the application object goes, then relates the collected times to one frame.
constexpr int kProduitsUiStall = 100'000;
constexpr int kSessions = 10'000;
constexpr int kMouvementsUiStall = 1'000'000;
// Also the number of purchases seeded, since the debts are drawn from them one for one. The debt
// list counts as loaded at exactly this many rows.
constexpr int kDettesUiStall = 10'000;
// Besides setting the timer, this is the part of each gap between two beats that is expected, and
// so is subtracted before the rest counts as lateness.
constexpr int kPeriodeMs = 1;
// Long enough for a page that still reads on the window's thread.
constexpr int kDelaiMaxMs = 600'000;

// Built by the first benchmark, dropped before the application ends (its folder with it).
std::unique_ptr<BancDonnees> g_banc;

// The first call seeds the shop and later calls return the same one, so the long seeding is paid
// once for the benchmarks that share it. They call it before their measuring loop, which keeps the
// seeding out of the figures. The reference holds until the main function resets g_banc.
BancDonnees& bancUiStall() {
    if (!g_banc) {
        Volumes v;
        v.produits = kProduitsUiStall;
        v.sessionsCaisseCloturees = kSessions;
        v.mouvementsStock = kMouvementsUiStall;
        v.achats = kDettesUiStall;
        g_banc = std::make_unique<BancDonnees>(v);
        // These rights cover the first pages opened on this shop. BM_RafaleScanInventaire later
        // logs in again with the same list and the scanning rights added, so the benchmarks after
        // it lose nothing.
        g_banc->connecter({QStringLiteral("produits.voir"), QStringLiteral("ventes.creer"),
                           QStringLiteral("mouvements.voir"), QStringLiteral("dettes_fournisseurs.voir"),
                           QStringLiteral("inventaires.voir"), QStringLiteral("inventaires.executer")});
        // One supplier debt per seeded purchase, a tenth due long ago (the load marks them).
        DatabaseConnection& db = g_banc->db();
        // The id of the new supplier, bound below as the fournisseurId of the debts. Their
        // fournisseurNom varies on its own, over 97 names, while they all point to this one row.
        const QVariant fournisseur = db.rawInsert(
            QStringLiteral(
                "INSERT INTO fournisseurs (nom, dateCreation, entrepriseId, etablissementId) VALUES "
                "('Grossiste Central', '2025-01-02T09:00:00.000', ?, ?)"),
            {g_banc->entrepriseId(), g_banc->etablissementId()});
        // One statement derives the debts from the purchases, so no row passes through the
        // program. Ids that divide by ten get a due date long past; the CASE has no ELSE, so the
        // others get NULL and have no due date. Each debt is wholly unpaid: 1000 at first, 0 paid,
        // 1000 left. The LIMIT caps the rows at the count that the page's ready test expects.
        db.execute(
            QStringLiteral("INSERT INTO dettes_fournisseurs (reference, achatGroupeId, fournisseurId, "
                           "fournisseurNom, achatReference, montantInitial, montantPaye, resteDu, statut, "
                           "dateCreation, dateEcheance, entrepriseId, etablissementId, createdAt, "
                           "updatedAt) SELECT 'DET-' || id, id, ?, 'Fournisseur ' || (id % 97), 'ACH-' "
                           "|| id, 1000, 0, 1000, 'OUVERTE', dateAchat, CASE WHEN id % 10 = 0 THEN "
                           "'2020-01-01T00:00:00.000' END, ?, ?, dateAchat, dateAchat FROM "
                           "achats_groupes ORDER BY id LIMIT ?"),
            {fournisseur, g_banc->entrepriseId(), g_banc->etablissementId(), kDettesUiStall});
    }
    return *g_banc;
}

// The program's window: a navigator over a stack, shown at a laptop's size.
struct Fenetre {
    QMainWindow fenetre;
    // Must be declared before navigateur, whose initialiser uses it. The window takes ownership of
    // it in setCentralWidget, so nothing deletes it here.
    QStackedWidget* pile = new QStackedWidget;
    Navigator navigateur{pile};
    Fenetre() {
        fenetre.setCentralWidget(pile);
        fenetre.resize(1366, 768);
        // An empty first page stays at the bottom of the stack, so the pop that ends a measure has
        // something to go back to.
        navigateur.push(new QWidget);
        fenetre.show();
        // Handles the events already queued by the showing of the window, so that they do not land
        // in the first measure.
        QCoreApplication::processEvents();
    }
};

// The result of one measure: the longest lateness seen, and whether the page became ready before
// the time limit. When pret is false the lateness describes an unfinished load, and rendre refuses
// it.
struct Mesure {
    double retardMaxMs = 0;
    bool pret = false;
};

// Pushes the page `ouvrir` builds (none: the idle loop) a few beats after the timer
// started, and follows the timer until `pret` holds and 100 ms more have passed.
Mesure mesurerUiStall(Fenetre& f, const std::function<QWidget*()>& ouvrir,
                      const std::function<bool(QWidget*)>& pret, int dureeIdleMs = 1000) {
    // The timer and the page share this thread, so whatever holds the thread delays the next beat.
    // Qt does not make up for missed beats, hence a long block shows as one long gap rather than a
    // burst of short ones. The locals below are captured by reference in the two handlers, which
    // is sound because the timer and the loop end with this function.
    Mesure m;
    QElapsedTimer horloge;
    QWidget* page = nullptr;
    // A negative value means no beat has come yet. The first beat only sets the reference point,
    // as there is no earlier one to measure from.
    qint64 dernier = -1;
    // A negative value means the page is not ready yet. Once set it is not cleared, so a later
    // false from the ready test does not restart the final 100 ms.
    qint64 pretDepuis = -1;
    QEventLoop boucle;
    QTimer battement;
    // Asks Qt for millisecond accuracy. A coarse timer may be shifted to coincide with others,
    // which would read as lateness of the thread.
    battement.setTimerType(Qt::PreciseTimer);
    battement.setInterval(kPeriodeMs);
    QObject::connect(&battement, &QTimer::timeout, [&] {
        const qint64 maintenant = horloge.nsecsElapsed();
        if (dernier >= 0) {
            // Times are in nanoseconds and become milliseconds here. Beats at 5.0 and 22.0 ms are
            // 17 ms apart, which makes 16 ms of lateness, exactly one frame. A beat that comes
            // early gives a negative value and leaves the maximum as it was.
            m.retardMaxMs = std::max(m.retardMaxMs, (maintenant - dernier) / 1e6 - kPeriodeMs);
        }
        dernier = maintenant;
        // The ready test runs on the measured thread at each beat once the page exists, so its own
        // cost is part of the figure and it must stay cheap. Until the page is built the pointer
        // is null and the test is not called. Without a page to open, elapsed time alone decides.
        const bool fini = ouvrir ? page && pret(page) : maintenant / 1'000'000 >= dureeIdleMs;
        if (fini && pretDepuis < 0) {
            pretDepuis = maintenant;
        }
        // The loop ends 100 ms after the first ready beat, or at the time limit. At the limit pret
        // tells the two cases apart: it is true only if the page had become ready by then.
        if ((pretDepuis >= 0 && maintenant - pretDepuis >= 100'000'000) ||
            maintenant / 1'000'000 > kDelaiMaxMs) {
            m.pret = pretDepuis >= 0;
            boucle.quit();
        }
    });
    if (ouvrir) {
        // Building and pushing the page happen inside an event of the same loop, ten periods after
        // the start, so a slow constructor is measured like a slow load. The delay lets some beats
        // pass first, which gives the gap across the construction a starting point.
        QTimer::singleShot(10 * kPeriodeMs, &boucle, [&] {
            page = ouvrir();
            f.navigateur.push(page);
        });
    }
    // Started before the timer because the beats read it, and an elapsed timer that was not
    // started has no defined reading.
    horloge.start();
    battement.start();
    boucle.exec();
    battement.stop();
    // Removes the page between measures. Deferred deletions normally wait for an event loop, and
    // none runs here any more, so they are carried out by hand and the next measure starts without
    // the old page's widgets.
    if (page) {
        f.navigateur.pop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return m;
}

// The library expects seconds for manual time, so 8 ms is given as 0.008; the counter keeps the
// milliseconds for reading. A measure that hit the time limit becomes an error, because its
// lateness would look like a valid result.
void rendre(benchmark::State& state, const Mesure& m) {
    if (!m.pret) {
        state.SkipWithError("the page never showed its rows");
        return;
    }
    state.SetIterationTime(m.retardMaxMs / 1000.0);
    state.counters["retard_max_ms"] = m.retardMaxMs;
}

// The shop is opened although nothing reads it, so the idle loop is measured in the same process
// state as the pages that follow. Both functions are empty: mesurerUiStall then pushes no page and
// stops on its default duration of 1000 ms, plus the final 100.
void BM_BoucleInactive(benchmark::State& state) {
    bancUiStall();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(f, {}, {}));
    }
}

void BM_CaisseChargeProduits(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    Fenetre f;
    // Cuts the last part off the path of the database file, which leaves its folder:
    // "/tmp/x/base.db" gives "/tmp/x".
    const QString dossier = b.services().database().cheminBase().section(QLatin1Char('/'), 0, -2);
    for (auto _ : state) {
        rendre(state,
               mesurerUiStall(
                   f, [&] { return new AjouterVentePage(b.services().pages(), ImagesProduits(dossier)); },
                   [](QWidget* p) {
                       // The cast relies on the pointer being the one the function above returned,
                       // as in the other ready tests of this kind. The full count is required, so
                       // a first batch of products does not end the measure.
                       return static_cast<AjouterVentePage*>(p)->tousProduits().size() == kProduitsUiStall;
                   }));
    }
}

void BM_HistoriqueCaissesCharge(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f, [&] { return new HistoriqueCaissesPage(b.services().caisse().caisse()); },
                          [](QWidget* p) {
                              // Waits for the whole history, as the page exposes its sessions as
                              // one list.
                              return static_cast<HistoriqueCaissesPage*>(p)->sessions().size() == kSessions;
                          }));
    }
}

void BM_JournalStockOuverture(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              return new MouvementsStockPage(b.services().stock().mouvements(),
                                                             b.services().securite().contexteSecurite(),
                                                             b.services().horloge());
                          },
                          [](QWidget* p) {
                              auto* journal = static_cast<MouvementsStockPage*>(p);
                              // Ready at the first rows, not at the full million, since the figure
                              // is about opening the journal. The loading flag is checked as well,
                              // so rows that appear during a load still in progress do not end the
                              // measure.
                              return !journal->chargement() && journal->modele()->rowCount() > 0;
                          }));
    }
}

void BM_DettesFournisseursCharge(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    Fenetre f;
    for (auto _ : state) {
        rendre(
            state,
            mesurerUiStall(
                f,
                [&] { return new DettesFournisseursPage(servicesPagesFournisseurs(b.services().pages())); },
                [](QWidget* p) {
                    // Equality with the seeded number means that a list cut short would run into
                    // the time limit and be reported as an error.
                    return static_cast<DettesFournisseursPage*>(p)->modele()->rowCount() == kDettesUiStall;
                }));
    }
}

// A draft of the last 5 000 products, each line counted one unit short, one in three left
// uncounted, written with bare statements.
qint64 brouillonUiStall() {
    // Zero means that the draft is not written yet. The closing, counting and scanning benchmarks
    // share this one draft, and a second one would repeat its fixed reference and aggregateSyncId.
    static qint64 id = 0;
    if (id != 0)
        return id;
    BancDonnees& b = bancUiStall();
    // The statements go straight to the SQLite handle and share one transaction, so the header and
    // its 5 000 lines are committed together instead of one commit per statement.
    sqlite3* db = b.brut();
    executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* entete = preparer(
        db,
        "INSERT INTO inventaires (reference, dateInventaire, statut, dateCreation, dateModification, "
        "aggregateSyncId, entrepriseId, etablissementId) VALUES ('INV-BANC-UI', '2026-03-04T08:00:00.000', "
        "'brouillon', '2026-03-04T08:00:00.000', '2026-03-04T08:00:00.000', 'inventory-banc-ui', ?, ?)");
    sqlite3_bind_int64(entete, 1, b.entrepriseId());
    sqlite3_bind_int64(entete, 2, b.etablissementId());
    pas(db, entete);
    sqlite3_finalize(entete);
    // Read right after the header's insert and on the same connection, since SQLite keeps only the
    // latest row id and the lines' insert would replace it.
    id = sqlite3_last_insert_rowid(db);
    // Quantities are stored twice, as units and as half units in the X2 columns, and both must
    // agree. A product with stockX2 at 49 is counted at 47 half units, hence 23.5 units, with a
    // difference of -1.0 and -2. Dividing by 2.0 keeps the half that an integer division would
    // lose. Ids that divide by three get NULL in the four counted columns, which is what marks a
    // line as not counted.
    sqlite3_stmt* lignes = preparer(
        db,
        "INSERT INTO details_inventaire (inventaireId, produitId, produitNom, stockTheorique, "
        "stockTheoriqueX2, "
        "stockPhysique, stockPhysiqueX2, ecart, ecartX2, dateCreation, dateModification, lineSyncId, "
        "produitSyncId) SELECT ?1, id, nom, stock, stockX2, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE (stockX2 - 2) / 2.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE stockX2 - 2 END, CASE WHEN id % 3 = 0 THEN NULL ELSE -1.0 END, "
        "CASE WHEN id % 3 = 0 THEN NULL ELSE -2 END, '2026-03-04T08:00:00.000', '2026-03-04T08:00:00.000', "
        "'inventory-line-ui-' || id, syncId FROM produits WHERE id > ?2");
    sqlite3_bind_int64(lignes, 1, id);
    // Keeps the products with ids above 95 000. With ids running from 1 to 100 000 that is 5 000
    // lines, the number that the ready tests of the closing and counting pages compare with.
    sqlite3_bind_int64(lignes, 2, kProduitsUiStall - 5000);
    pas(db, lignes);
    sqlite3_finalize(lignes);
    executerBrut(db, "COMMIT");
    return id;
}

void BM_ClotureInventaireCharge(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    // Fetched before the loop, so the writing of the draft by whichever benchmark comes first is
    // not measured.
    const qint64 id = brouillonUiStall();
    Fenetre f;
    for (auto _ : state) {
        rendre(state,
               mesurerUiStall(
                   f,
                   [&] {
                       return new ClotureInventairePage(id, b.services().inventaire().clotures(),
                                                        b.services().documentsInventaire().actionsClotures(),
                                                        b.services().securite().contexteSecurite());
                   },
                   [](QWidget* p) {
                       auto* page = static_cast<ClotureInventairePage*>(p);
                       // The header and the lines are both tested, because the page is complete
                       // only when it has the closing itself and its 5 000 rows.
                       return page->cloture().has_value() && page->modeleLignes()->rowCount() == 5000;
                   }));
    }
}

void BM_ComptageInventaireOuverture(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    const qint64 id = brouillonUiStall();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              ApplicationServices& s = b.services();
                              return new AjouterInventairePage(
                                  id, ServicesPagesInventaire{
                                          s.inventaire().inventaires(), s.inventaire().clotures(),
                                          s.documentsInventaire().actionsClotures(), s.catalogue().produits(),
                                          s.securite().contexteSecurite()});
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<AjouterInventairePage*>(p);
                              // The totals are tested beside the rows: a page whose lines are in
                              // place but whose summary still lacks them is not finished.
                              return !page->chargement() && page->modele()->rowCount() == 5000 &&
                                     page->tableau().totalLignes == 5000;
                          }));
    }
}

// Fifty codes from a keyboard-wedge reader, 100 ms apart, into a running counting session on
// the 5 000-line draft: each code's keys arrive at once, then Enter, as a reader types them.
void BM_RafaleScanInventaire(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    const qint64 id = brouillonUiStall();
    // The library calls this function again for each repetition, on the same shop, so the codes
    // are inserted the first time only.
    static bool codes = false;
    if (!codes) {
        codes = true;
        // Gives the last fifty products the codes RAFALE99951 to RAFALE100000, made from their
        // ids. Those products are among the last 5 000, so each scanned code meets a line of the
        // draft.
        sqlite3_stmt* st = preparer(
            b.brut(),
            "INSERT INTO codes_produits (entrepriseId, etablissementId, produitId, code, codeNormalise, "
            "typeCode, estPrincipal, actif, dateCreation, dateModification) SELECT ?1, ?2, id, "
            "'RAFALE' || id, 'RAFALE' || id, 'CODE128', 1, 1, 'd', 'd' FROM produits WHERE id > ?3");
        sqlite3_bind_int64(st, 1, b.entrepriseId());
        sqlite3_bind_int64(st, 2, b.etablissementId());
        sqlite3_bind_int64(st, 3, kProduitsUiStall - 50);
        pas(b.brut(), st);
        sqlite3_finalize(st);
    }
    // Logs in again with the earlier rights plus those for seeing, scanning and using product
    // codes in a count. It comes before the page is built, so the page opens under the new rights.
    b.connecter({QStringLiteral("produits.voir"), QStringLiteral("ventes.creer"),
                 QStringLiteral("mouvements.voir"), QStringLiteral("dettes_fournisseurs.voir"),
                 QStringLiteral("inventaires.voir"), QStringLiteral("inventaires.executer"),
                 QStringLiteral("codes_produits.voir"), QStringLiteral("codes_produits.scanner"),
                 QStringLiteral("codes_produits.utiliser_inventaire")});
    Fenetre f;
    for (auto _ : state) {
        // The number of codes already sent. It starts again at zero for each measure, and the test
        // below changes it through its capture.
        int tapes = 0;
        QElapsedTimer depuis;
        rendre(state,
               mesurerUiStall(
                   f,
                   [&] {
                       return new AjouterInventairePage(id,
                                                        servicesPagesInventaire(b.services().pages(), {}));
                   },
                   [&](QWidget* p) {
                       // This ready test also drives the scenario, since mesurerUiStall calls it
                       // at each beat. It goes through three stages: wait for the page to load,
                       // start the session, then send the codes when they fall due. It must
                       // therefore keep being called until it returns true.
                       auto* page = static_cast<AjouterInventairePage*>(p);
                       if (page->chargement())
                           return false;
                       // The clock of the codes starts with the session, so loading time does not
                       // make the first codes overdue. Returning at once leaves the first code to
                       // a later beat.
                       if (!page->controleurScan()->session().actif) {
                           page->demarrerSessionScan();
                           depuis.start();
                           return false;
                       }
                       // Code number n is due n times 100 ms after the start, so the last goes out
                       // at 4 900 ms at the earliest. The due times are counted from the start
                       // rather than from the previous code, so a late beat does not push the rest
                       // back. A beat sends one code at most.
                       if (tapes < 50 && depuis.elapsed() >= tapes * 100) {
                           // Counts down from the last product: 0 gives RAFALE100000 and 49 gives
                           // RAFALE99951, the same range as the codes inserted above.
                           const QString code = QStringLiteral("RAFALE%1").arg(kProduitsUiStall - tapes);
                           QWidget* cible = page->liste();
                           for (QChar c : code) {
                               // Posted rather than sent, so the keys wait in the event queue as
                               // real ones do and their handling falls between beats. The queue
                               // owns the posted events and deletes them. The key code is 0
                               // because the text alone carries the character.
                               QCoreApplication::postEvent(
                                   cible, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
                           }
                           QCoreApplication::postEvent(
                               cible, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
                           ++tapes;
                       }
                       // Requires the fifty codes sent and no operation running. The 100 ms that
                       // follow are still measured.
                       return tapes == 50 && !page->operationEnCours();
                   }));
    }
}

// The history of the dashboard and of the reports: 1 000 000 sale lines over three years, in a
// file of its own, built only when one of their benchmarks runs.
std::unique_ptr<BancDonnees> g_bancHistorique;

BancDonnees& bancHistorique() {
    if (!g_bancHistorique) {
        g_bancHistorique = std::make_unique<BancDonnees>(volumesFinance());
        semerHistoriqueFinance(*g_bancHistorique);
        // The rights that the finance and reports benchmarks count on without logging in
        // themselves. A benchmark that logs in with others on this shop must therefore put these
        // back when it ends.
        g_bancHistorique->connecter(
            {QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices"),
             QStringLiteral("finances.valeur_stock"), QStringLiteral("rapports.voir")});
    }
    return *g_bancHistorique;
}

void BM_TableauFinancierAnnee(benchmark::State& state) {
    ApplicationServices& s = bancHistorique().services();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              // The date is a fixed day rather than the machine's, so the same
                              // part of the seeded history is read whenever the benchmark runs.
                              // The period is chosen before the page is pushed, hence before it is
                              // shown.
                              auto* page = new TableauFinancierPage(
                                  TableauFinancierPage::Services{
                                      s.finance().tableauFinancier(), s.documentsFinance().excel(),
                                      s.documentsFinance().pdf(), s.core().reglages(),
                                      s.securite().contexteSecurite()},
                                  {}, QDate(2025, 11, 15));
                              page->selectionnerPeriode(PeriodeFinanciere::annee);
                              return page;
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<TableauFinancierPage*>(p);
                              // The count of finished loads is needed beside the flag, since a
                              // page that has not begun to load is not loading either. The two
                              // charts must exist too, so their construction falls inside the
                              // measure.
                              return page->chargementsTermines() > 0 && !page->chargement() &&
                                     page->graphiqueEvolution() && page->graphiqueComparaison();
                          }));
    }
}

// Mid-November 2025: "Cette année" is the history's last and fullest year.
class HorlogeRapports : public Horloge {
public:
    // Converts Qt's milliseconds to the microseconds of the interface. Noon in local time keeps
    // the calendar day the same whatever the zone of the machine.
    qint64 maintenantMicros() const override {
        return QDateTime(QDate(2025, 11, 15), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000;
    }
};

void BM_RapportsAnneeCharge(benchmark::State& state) {
    // Static, so it outlives the pages it is handed to.
    static HorlogeRapports horloge;
    ApplicationServices& s = bancHistorique().services();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              auto* page = new RapportsPage(
                                  RapportsPage::Services{s.rapports().rapports(), s.documentsRapports().pdf(),
                                                         s.documentsRapports().excel(),
                                                         s.securite().contexteSecurite(), horloge},
                                  {});
                              page->choisirPeriode(QStringLiteral("Cette année"));
                              return page;
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<RapportsPage*>(p);
                              // The name of the period is compared because a report for another
                              // period could be loaded first and would otherwise end the measure.
                              // The report pointer is tested before it is read. Twelve points of
                              // evolution stand for the twelve months of the year.
                              return !page->chargement() && page->rapportCharge() &&
                                     page->rapportCharge()->periode == QStringLiteral("Cette année") &&
                                     page->rapportCharge()->evolution.size() == 12;
                          }));
    }
}

// The assistant reads every group of its figures: the rights of each, on the year of sales.
const QStringList kDroitsAssistant{QStringLiteral("dashboard.voir"),
                                   QStringLiteral("produits.voir"),
                                   QStringLiteral("ventes.voir"),
                                   QStringLiteral("finances.benefices"),
                                   QStringLiteral("finances.statistiques"),
                                   QStringLiteral("clients.voir"),
                                   QStringLiteral("dettes_fournisseurs.voir"),
                                   QStringLiteral("recus_caisse.voir_montants"),
                                   QStringLiteral("achats.voir"),
                                   QStringLiteral("inventaires.voir")};
// The same four rights that bancHistorique sets at first, named here so that the benchmarks which
// change them can restore them.
const QStringList kDroitsHistorique{QStringLiteral("finances.statistiques"),
                                    QStringLiteral("finances.benefices"),
                                    QStringLiteral("finances.valeur_stock"), QStringLiteral("rapports.voir")};

// The page opens (its alerts load), then one question about the products sold best; done once
// the answer and the alerts are both shown.
void BM_AssistantQuestion(benchmark::State& state) {
    BancDonnees& b = bancHistorique();
    // Replaces the rights of the shared shop for the length of this benchmark. It happens before
    // the loop, so the login is not measured.
    b.connecter(kDroitsAssistant);
    PageServices& s = b.services().pages();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              auto* page = new ZelvanIaPage(s, ouverturesAssistant(s));
                              // The question is sent before the page is pushed, so the answer and
                              // the alerts load together and compete for the same thread and
                              // database.
                              page->envoyer(QStringLiteral("Meilleurs produits"));
                              return page;
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<ZelvanIaPage*>(p);
                              // Both activities must be over. The message count is checked as
                              // well, so a page with its flags down but fewer than three messages
                              // does not pass for an answered one.
                              return !page->enAnalyse() && !page->chargementAlertes() &&
                                     page->messages().size() >= 3;
                          }));
    }
    // Puts back the rights that the finance and reports benchmarks expect on this shared shop.
    b.connecter(kDroitsHistorique);
}

// The home page's figures with its alerts, on the same year of sales.
void BM_AccueilInsights(benchmark::State& state) {
    BancDonnees& b = bancHistorique();
    b.connecter(kDroitsAssistant);
    PageServices& s = b.services().pages();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f, [&] { return new DashboardPage(s, ouverturesAccueil(s)); },
                          [](QWidget* p) {
                              auto* page = static_cast<DashboardPage*>(p);
                              // As on the finance page, a finished load is required so that the
                              // moment before the first load does not look ready.
                              return page->chargementsTermines() > 0 && !page->chargement();
                          }));
    }
    b.connecter(kDroitsHistorique);
}

// The backup page opened on the same year of sales: its first opening makes the day's
// automatic copy of the whole file (an online copy on the database worker), then lists it;
// done once the list shows.
void BM_SauvegardesOuverture(benchmark::State& state) {
    BancDonnees& b = bancHistorique();
    // The two backup rights replace the whole list, so sales and finance pages would lack theirs
    // until the rights are put back at the end.
    b.connecter({QStringLiteral("sauvegardes.creer"), QStringLiteral("sauvegardes.restaurer")});
    PageServices& s = b.services().pages();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              return new SauvegardePage(s.maintenance.sauvegardes(), s.maintenance.reglages(),
                                                        s.maintenance.selecteurFichier());
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<SauvegardePage*>(p);
                              // An empty list is not accepted, since the copy has to exist before
                              // it can be listed. The wait therefore spans both the copy and the
                              // reading of the list.
                              return !page->chargement() && !page->sauvegardes().isEmpty();
                          }));
    }
    b.connecter(kDroitsHistorique);
}

// The synchronisation queue page opened over 100 000 outbox events of the context (most of
// them synced history), until its first hundred pending ones show.
constexpr int kEvenementsFile = 100'000;

// Writes the events through one prepared statement in one transaction, because 100 000 separate
// commits would take far longer than the benchmark. The event ids are fixed, so the function is
// meant to run once per database.
void semerFileUiStall(BancDonnees& b) {
    sqlite3* db = b.brut();
    executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* st = preparer(
        db,
        "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, attemptCount, "
        "createdAtUtc, updatedAtUtc, sourceDeviceId, entrepriseId, etablissementId, localVersion) VALUES "
        "(?, 'product', ?, 'update', '{}', ?, 0, '2027-01-01T08:00:00.000000Z', "
        "'2027-01-01T08:00:00.000000Z', 'appareil', ?, ?, 1)");
    for (int i = 0; i < kEvenementsFile; ++i) {
        lierTexte(st, 1, "ev-ui-" + std::to_string(i));
        lierTexte(st, 2, "product-" + std::to_string(i));
        // One event in four is pending, that is 25 000, against 75 000 already synced. The page's
        // query has to pick its rows out of this mixture.
        lierTexte(st, 3, i % 4 == 0 ? "pending" : "synced");
        sqlite3_bind_int64(st, 4, b.entrepriseId());
        sqlite3_bind_int64(st, 5, b.etablissementId());
        pas(db, st);
    }
    sqlite3_finalize(st);
    executerBrut(db, "COMMIT");
    // Refreshes SQLite's statistics after the bulk insert, so the planner chooses its indexes from
    // the real size of the table.
    executerBrut(db, "ANALYZE");
}

void BM_FileSynchronisationOuverture(benchmark::State& state) {
    BancDonnees& b = bancUiStall();
    // A static initialiser runs once for the process, so the later repetitions find the queue
    // already seeded. The lambda is called on the spot, while its reference to b is valid.
    static const bool seme = [&b] {
        semerFileUiStall(b);
        return true;
    }();
    (void)seme;
    Fenetre f;
    FileSynchronisation& file = *b.services().syncEngine().fileSynchronisation();
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f, [&] { return new SynchronisationOutboxPage(file); },
                          [](QWidget* p) {
                              auto* page = static_cast<SynchronisationOutboxPage*>(p);
                              // Ready at a hundred events, the first page of the list, and not at
                              // the 25 000 pending ones.
                              return !page->chargement() && page->evenements().size() == 100;
                          }));
    }
}

// The principal device's pairing page opens on 200 claimed requests: its reload runs on the
// server database's worker and the cards are built when the list comes back.
constexpr int kDemandesAppairage = 200;
// The page reads nothing of the shop's database: an empty one serves.
std::unique_ptr<BancDonnees> g_bancAppairage;

void BM_PageAppairageActualisation(benchmark::State& state) {
    // The empty shop is shared with BM_PageRejoindreDecouverte, so whichever of the two runs first
    // creates it.
    if (!g_bancAppairage) {
        g_bancAppairage = std::make_unique<BancDonnees>(Volumes{});
    }
    BancDonnees& b = *g_bancAppairage;
    b.connecter({QStringLiteral("parametres.modifier")});
    // The server side is made anew at each call, in a temporary folder. The declaration order
    // matters: each object is handed to those after it, and destruction runs backwards, so the
    // window goes before the worker, and the worker before the reader and the database.
    QTemporaryDir dossier;
    LanServerDatabaseHelper base(LanServerDatabaseHelper::pathIn(dossier.path()));
    SecretStoreMemoire stockage;
    HorlogeSysteme horloge;
    LanSecurityService securite(base, stockage, horloge, SecureRandom::systeme());
    // The identity is set up before the requests are created, as they are made in the name of this
    // server.
    securite.initializeIdentity(1, QStringLiteral("Boutique"), {QStringLiteral("127.0.0.1")});
    for (int i = 0; i < kDemandesAppairage; ++i) {
        // Each request is created and then claimed at once by a device of its own, with the nonce
        // and pairingId it has just received. The claim is what turns it into an entry that waits
        // for approval on the page.
        const LanPairingRequest demande = securite.createPairingRequest(
            QStringLiteral("pending-%1").arg(i), QUrl(QStringLiteral("https://127.0.0.1:8787")), 1);
        // Thirty-two random bytes become 43 characters in base64url once the padding is left out.
        // Each device gets a different secret.
        const QString secret = QString::fromLatin1(SecureRandom::octets(32).toBase64(
            QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        securite.claimPairing(QStringLiteral("caisse-%1").arg(i), QStringLiteral("Caisse %1").arg(i),
                              demande.nonce, demande.pairingId, secret);
    }
    LanPairedDeviceReader lecteur(base);
    DatabaseWorker serveur;
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              LanServerPairingPageSetup s;
                              // The setup holds plain pointers to locals of this function. That
                              // works because mesurerUiStall removes the page before it returns,
                              // while they still exist.
                              s.securityService = &securite;
                              s.deviceReader = &lecteur;
                              s.serverWorker = &serveur;
                              s.serverEndpoint = QUrl(QStringLiteral("https://127.0.0.1:8787"));
                              s.establishmentNames = {{1, QStringLiteral("Boutique")}};
                              s.statusLabel = QStringLiteral("Serveur LAN actif");
                              return buildServerPage(s, b.services().securite().contexteSecurite());
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<LanServerPairingPage*>(p);
                              // The list and its cards are tested separately, since the cards are
                              // built after the list arrives and their building is part of what is
                              // measured.
                              return !page->refreshing() && page->pending().size() == kDemandesAppairage &&
                                     page->pendingCardsShown();
                          }));
    }
    // Lets the worker finish what it still has queued before the locals are destroyed, since its
    // tasks may use the server database declared above it.
    serveur.attendreInactivite();
}

// The statistics page loads a year of the 1 000 000 sale lines: the history ends with 2025, so
// the year is asked as the custom range of its days (the same fifteen reads as "annee").
void BM_StatistiquesAnnee(benchmark::State& state) {
    static HorlogeRapports horloge;
    BancDonnees& b = bancHistorique();
    // Sets the rights again instead of relying on the benchmark that ran before, so the result
    // does not depend on the order or on a filter.
    b.connecter(kDroitsHistorique);
    ApplicationServices& s = b.services();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              auto* page = new StatistiquesPage(s.rapports().statistiques(),
                                                                s.securite().contexteSecurite(), horloge);
                              // The range is applied before the page is pushed, and the ready test
                              // checks its first day, so a load of the page's initial period does
                              // not end the measure.
                              page->appliquerDates(QDate(2025, 1, 1), QDate(2025, 12, 31));
                              return page;
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<StatistiquesPage*>(p);
                              // An error keeps the test false, so a failed load ends at the time
                              // limit and is reported instead of being timed as a quick success.
                              // The twelve points are the months of the range.
                              return !page->chargement() && page->donnees() && !page->erreur() &&
                                     page->debut() == QDate(2025, 1, 1) &&
                                     page->donnees()->evolution.size() == 12;
                          }));
    }
}

// The join page's search: a 2 s browse window on the sync thread that finds 50 principal
// devices, whose tiles are built when the list comes back.
constexpr int kAnnoncesDecouverte = 50;

void BM_PageRejoindreDecouverte(benchmark::State& state) {
    if (!g_bancAppairage) {
        g_bancAppairage = std::make_unique<BancDonnees>(Volumes{});
    }
    BancDonnees& b = *g_bancAppairage;
    b.connecter({QStringLiteral("parametres.modifier")});
    // The registry stands in for the network: the announcements are placed in it and the backend
    // below browses it, so the search needs no other machine and finds the same devices on each
    // run.
    auto registre = std::make_shared<InProcessLanDiscoveryRegistry>();
    for (int i = 0; i < kAnnoncesDecouverte; ++i) {
        LanServiceAnnouncement a;
        a.name = QStringLiteral("ZelVan Boutique %1").arg(i);
        a.port = 8787;
        a.addresses = {QStringLiteral("127.0.0.1")};
        // Each announcement has its own sid and name while the address and port are shared, so the
        // fifty can be told apart by their identity and not by where they answer.
        a.txt = {
            {"sid", QByteArray("srv-") + QByteArray::number(i)}, {"name", a.name.toUtf8()}, {"ent", "1"}};
        registre->announce(a, NsdLanDiscoveryService::serviceType());
    }
    InProcessLanDiscoveryBackend backend(registre);
    // This device holds no pairing yet: a store of its own in memory.
    SecretStoreMemoire secrets;
    LanConfigurationRevision revision;
    LanClientPairingStore pairings(secrets, revision);
    ApplicationServices& s = b.services();
    Fenetre f;
    for (auto _ : state) {
        // A new stack is taken for each measure, so no result of an earlier search is left in it.
        std::shared_ptr<LanJoinStack> pile = s.lan().pileRejoindre();
        // Replaces the discovery of the stack with one that reads the registry. This must come
        // before the page is built, because the setup copies the plain pointer, and a later
        // replacement would leave the page with a deleted object.
        pile->discovery = std::make_unique<NsdLanDiscoveryService>(backend);
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              LanJoinClientPageSetup d;
                              d.join = pile->join.get();
                              d.discovery = pile->discovery.get();
                              d.adoption = pile->adoption.get();
                              d.pairings = &pairings;
                              d.deviceId = [] { return QStringLiteral("sha256:banc"); };
                              d.deviceName = QStringLiteral("ZelVan linux");
                              d.thread = s.syncEngine().threadSynchronisation();
                              // Shares ownership of the stack with the page's setup, which
                              // otherwise holds plain pointers into it for join, discovery and
                              // adoption.
                              d.owner = pile;
                              return new LanJoinClientPage(std::move(d), s.securite().contexteSecurite());
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<LanJoinClientPage*>(p);
                              // The number of servers and the display of their tiles are separate
                              // conditions, so the building of the fifty tiles is inside the
                              // measure.
                              return !page->busy() && page->servers().size() == kAnnoncesDecouverte &&
                                     page->serverTilesShown();
                          }));
    }
}

// The stock valuation page opens on 100 000 valued products: its analysis is read, then
// sorted, summed by category and its first ten shown.
void BM_ValorisationOuverture(benchmark::State& state) {
    BancDonnees& b = bancHistorique();
    b.connecter(kDroitsHistorique);
    ApplicationServices& s = b.services();
    Fenetre f;
    for (auto _ : state) {
        rendre(state, mesurerUiStall(
                          f,
                          [&] {
                              return new ValorisationStockPage(s.catalogue().produits(), s.core().reglages(),
                                                               s.securite().contexteSecurite());
                          },
                          [](QWidget* p) {
                              auto* page = static_cast<ValorisationStockPage*>(p);
                              // The pointer to the analysis is tested before its size is read. The
                              // whole analysis must be there, although the page shows a small part
                              // of it.
                              return !page->chargement() && page->analyse() &&
                                     page->analyse()->produits.size() == 100'000;
                          }));
    }
}

// A device's runs while the window is shown: they push 1 000 pending events (50 a run, as the
// claim takes them) and pull 5 000 changes another device sent, on the sync thread, each
// database step on the business database's worker; the window's thread only paints.
constexpr int kEvenementsPousses = 1'000;
constexpr int kChangementsTires = 5'000;

// Sends the products from debut to debut + nombre - 1, in order. The inner bound stops at the end
// of the range, so 250 products go out as 100, 100 and 50, and a count of 0 sends nothing.
void pousserProduits(Poste& poste, int debut, int nombre) {
    // A push carries at most 100 events.
    for (int lot = debut; lot < debut + nombre; lot += 100) {
        SyncPushBatch produits{poste.contexte(), {}};
        for (int i = lot; i < std::min(lot + 100, debut + nombre); ++i) {
            SyncOutboxEvent e;
            // The device id is part of the event id, so two devices that push the same numbers do
            // not produce the same event.
            e.eventId = QStringLiteral("evt-%1-%2").arg(poste.deviceId).arg(i);
            e.entityType = QStringLiteral("product");
            e.entityId = QStringLiteral("product-b-%1").arg(i);
            e.operation = SyncOperation::Create;
            // A single arg call fills both markers, as QString replaces each occurrence of the
            // lowest-numbered one. The syncId in the payload is thus the same as entityId.
            e.payload =
                QStringLiteral(
                    R"({"syncId":"product-b-%1","nom":"Produit B %1","prixAchat":500,"prixVente":750})")
                    .arg(i);
            e.createdAtUtc = e.updatedAtUtc = QStringLiteral("2027-01-01T08:00:00.000Z");
            e.sourceDeviceId = poste.deviceId;
            e.entrepriseId = 1;
            e.etablissementId = 1;
            e.localVersion = 1;
            produits.events << e;
        }
        // Waits for the reply before the next batch is built, so the batches reach the server one
        // at a time and in order.
        poste.gateway->push(produits).result();
    }
}

// The device's gateway as the program has it: built, used and closed on the thread of the runs
// (its HTTP client belongs to the thread that made it), made there at the first exchange.
class PasserelleDuFilDesRuns : public SynchronisationRemoteGateway {
public:
    // Only stores what the connection needs and opens nothing, since this constructor runs on the
    // thread that sets up the device and not on that of the runs. The Poste is kept by reference
    // and must outlive the gateway.
    PasserelleDuFilDesRuns(Poste& poste, QString endpoint, QString empreinte, QString serverId)
        : m_poste(poste), m_endpoint(std::move(endpoint)), m_empreinte(std::move(empreinte)),
          m_serverId(std::move(serverId)) {}
    // This and the three other exchanges go through http(), so whichever comes first creates the
    // client, on the thread that makes the call.
    QFuture<SyncServerStatus> status(const SyncAuthContext& c) override { return http().status(c); }
    QFuture<SyncPushResult> push(const SyncPushBatch& lot) override { return http().push(lot); }
    QFuture<SyncPullResult> pull(const SyncAuthContext& c, const std::optional<QString>& curseur,
                                 std::optional<int> limite) override {
        return http().pull(c, curseur, limite);
    }
    QFuture<SyncBootstrapResult> bootstrap(const SyncAuthContext& c, const SyncBootstrapPage& page) override {
        return http().bootstrap(c, page);
    }
    // On the thread of the runs, once they are done.
    void fermer() {
        // Does nothing to the connection if no exchange took place. The client is closed and then
        // destroyed on the calling thread; a later exchange would create a new one.
        if (m_http)
            m_http->close();
        m_http.reset();
    }

private:
    // Creates the client on the first call and returns the same one until fermer drops it. There
    // is no lock, so the calls must come from a single thread.
    HttpSynchronisationRemoteGateway& http() {
        if (!m_http)
            m_http = std::make_unique<HttpSynchronisationRemoteGateway>(m_endpoint, m_empreinte, m_serverId,
                                                                        m_poste.store);
        return *m_http;
    }
    Poste& m_poste;
    QString m_endpoint, m_empreinte, m_serverId;
    std::unique_ptr<HttpSynchronisationRemoteGateway> m_http;
};

void BM_RunSynchronisation(benchmark::State& state) {
    Principal principal;
    Poste autre(principal, QStringLiteral("appareil-b"));
    // A plain pointer to the gateway that the device will own, kept because its fermer has to be
    // called from the synchronisation thread. The function given to the device fills it before
    // handing over ownership.
    PasserelleDuFilDesRuns* passerelle = nullptr;
    Appareil a(principal, QStringLiteral("appareil-a"), 10, [&](Poste& poste, const QString& serverId) {
        auto p = std::make_unique<PasserelleDuFilDesRuns>(
            poste, principal.endpoint(), principal.identite.certificateFingerprint, serverId);
        passerelle = p.get();
        return p;
    });
    // The other device's changes are on the server before the measure begins, so the runs have
    // them to pull from the start.
    pousserProduits(autre, 0, kChangementsTires);
    sqlite3* db = a.base.brut();
    executerBrut(db, "BEGIN IMMEDIATE");
    sqlite3_stmt* st = preparer(
        db,
        "INSERT INTO sync_outbox (eventId, entityType, entityId, operation, payload, status, attemptCount, "
        "createdAtUtc, updatedAtUtc, sourceDeviceId, entrepriseId, etablissementId, localVersion) VALUES "
        "(?, 'product', ?, 'create', ?, 'pending', 0, '2027-01-01T08:00:00.000000Z', "
        "'2027-01-01T08:00:00.000000Z', 'appareil-a', ?, ?, 1)");
    for (int i = 0; i < kEvenementsPousses; ++i) {
        const std::string id = "product-a-" + std::to_string(i);
        lierTexte(st, 1, "ev-run-" + std::to_string(i));
        lierTexte(st, 2, id);
        // The payload is written as JSON text by hand, with the syncId equal to the entityId bound
        // just before. The values contain no quote or backslash, so nothing needs escaping.
        lierTexte(st, 3, "{\"nom\":\"Produit A " + std::to_string(i) + "\",\"syncId\":\"" + id + "\"}");
        sqlite3_bind_int64(st, 4, a.base.entrepriseId());
        sqlite3_bind_int64(st, 5, a.base.etablissementId());
        pas(db, st);
    }
    sqlite3_finalize(st);
    executerBrut(db, "COMMIT");
    Fenetre f;
    for (auto _ : state) {
        // Shared between the two threads, hence atomic. The window's thread reads fini at each
        // beat, and a plain bool would be a data race.
        std::atomic<bool> fini{false};
        std::atomic<qint64> recus{0};
        std::thread synchronisation;
        const Mesure m = mesurerUiStall(
            f,
            [&] {
                // The thread is started from inside the event loop, at the moment when another
                // benchmark would build its page, so the beats cover the runs from their
                // beginning.
                synchronisation = std::thread([&] {
                    // An exception that left the thread's function would end the whole program. It
                    // is printed instead, and the counts checked after the join turn the
                    // incomplete run into a benchmark error.
                    try {
                        // A thousand events at 50 a run take 20 runs, and one more follows, 21 in
                        // all. What each run received is added up for the check below.
                        for (int i = 0; i < kEvenementsPousses / 50 + 1; ++i)
                            recus += a.run->synchroniserMaintenant().receivedCount;
                    } catch (const std::exception& e) {
                        std::fprintf(stderr, "run: %s\n", e.what());
                    }
                    // The client is closed on the thread that made it, and before fini is set, so
                    // the measure does not end while the connection is still open. It is reached
                    // after an exception too.
                    passerelle->fermer();
                    fini = true;
                });
                // An empty page, because mesurerUiStall needs one to push before it starts to call
                // the ready test.
                return new QWidget;
            },
            [&](QWidget*) { return fini.load(); });
        // Joined before the locals that the thread refers to go out of scope, and because
        // destroying a thread that was not joined ends the program. After a time limit this waits
        // for the runs to finish.
        synchronisation.join();
        // Counts what has any status other than synced, so events that failed are caught as well
        // as those still pending.
        const qint64 restants =
            a.base.db()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE status <> 'synced'"))
                ->toLongLong();
        // The lateness means something only if the work was really done. At least 5 000 changes
        // must have been received, and no event may be left in the queue.
        if (recus < kChangementsTires || restants != 0) {
            state.SkipWithError("the runs did not push and pull everything");
            return;
        }
        rendre(state, m);
    }
}

// With manual time the library reports what rendre sets, not the time the function took. One
// iteration and three repetitions call the function three times, which is why the seeding is kept
// in statics. Registration order is running order, so the idle loop comes first.
BENCHMARK(BM_BoucleInactive)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaisseChargeProduits)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoriqueCaissesCharge)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JournalStockOuverture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DettesFournisseursCharge)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClotureInventaireCharge)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TableauFinancierAnnee)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapportsAnneeCharge)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComptageInventaireOuverture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RafaleScanInventaire)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssistantQuestion)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AccueilInsights)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SauvegardesOuverture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSynchronisationOuverture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageAppairageActualisation)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatistiquesAnnee)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRejoindreDecouverte)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValorisationOuverture)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kMillisecond);
// A single iteration, since it empties the queue that was filled before the loop: a second one
// would begin with nothing to push.
BENCHMARK(BM_RunSynchronisation)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

ZELVAN_BANC_PRINCIPAL(ui_stall_bench) {
    // Lets the benchmark run on a machine without a display, but leaves a platform chosen by the
    // caller in place. It must precede the QApplication, which loads the platform plugin as it is
    // constructed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // As the program does at its start: local times then never look the zone file up again.
    FuseauHoraireProcessus::fixer();
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Receives the results as the library's reporter and keeps them, so that the ratios can be
    // printed once the run is over.
    ReleveRatios releve;
    benchmark::RunSpecifiedBenchmarks(&releve);
    // The shops must go while the application object still exists. As globals they would otherwise
    // be destroyed after this function has returned and the application with it.
    g_banc.reset();
    g_bancHistorique.reset();
    g_bancAppairage.reset();
    // The longest lateness over one 16 ms frame; the idle loop's is the timer's own jitter.
    releve.ratioSecondes("ui_stall_idle_loop", "BM_BoucleInactive", 0.016, "1");
    // The second argument is the benchmark's function name as text, so renaming a function means
    // changing it here too. The value is in seconds: a lateness of 4 ms over 0.016 gives 0.25, and
    // the goal of 1 is reached at 16 ms.
    releve.ratioSecondes("ui_stall_checkout_load", "BM_CaisseChargeProduits", 0.016, "1");
    releve.ratioSecondes("ui_stall_register_history_load", "BM_HistoriqueCaissesCharge", 0.016, "1");
    releve.ratioSecondes("ui_stall_stock_journal_open", "BM_JournalStockOuverture", 0.016, "1");
    releve.ratioSecondes("ui_stall_debt_list_load", "BM_DettesFournisseursCharge", 0.016, "1");
    releve.ratioSecondes("ui_stall_closing_page_5000", "BM_ClotureInventaireCharge", 0.016, "1");
    releve.ratioSecondes("ui_stall_finance_page_year", "BM_TableauFinancierAnnee", 0.016, "1");
    releve.ratioSecondes("ui_stall_reports_page_year_load", "BM_RapportsAnneeCharge", 0.016, "1");
    releve.ratioSecondes("ui_stall_counting_page_open", "BM_ComptageInventaireOuverture", 0.016, "1");
    releve.ratioSecondes("ui_stall_inventory_scan_burst", "BM_RafaleScanInventaire", 0.016, "1");
    releve.ratioSecondes("ui_stall_assistant_page_question", "BM_AssistantQuestion", 0.016, "1");
    releve.ratioSecondes("ui_stall_home_insights", "BM_AccueilInsights", 0.016, "1");
    releve.ratioSecondes("ui_stall_outbox_page_open", "BM_FileSynchronisationOuverture", 0.016, "1");
    releve.ratioSecondes("ui_stall_pairing_page_refresh", "BM_PageAppairageActualisation", 0.016, "1");
    releve.ratioSecondes("ui_stall_statistics_page_year", "BM_StatistiquesAnnee", 0.016, "1");
    releve.ratioSecondes("ui_stall_valuation_page_open", "BM_ValorisationOuverture", 0.016, "1");
    releve.ratioSecondes("ui_stall_backup_page_open", "BM_SauvegardesOuverture", 0.016, "1");
    releve.ratioSecondes("ui_stall_sync_run", "BM_RunSynchronisation", 0.016, "1");
    releve.ratioSecondes("ui_stall_join_page_discover", "BM_PageRejoindreDecouverte", 0.016, "1");
    benchmark::Shutdown();
    return 0;
}
