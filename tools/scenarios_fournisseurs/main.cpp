// Test-only driver: runs named supplier-account scenarios on a database file through the
// services the program builds, signed in as the shop's manager and on a clock that starts
// on 1 March 2025 at 09:00, so that the rows they leave can be read with the sqlite3 shell
// and the pages opened on the same file.
//
//   scenarios_fournisseurs <dossier>/zelvan_stock.db preparer bon-partiel brouillon-especes
//       valider-sans-caisse ouvrir-caisse valider-especes revalider brouillon-cheque valider-cheque
//   scenarios_fournisseurs <dossier>/zelvan_stock.db ticket-recu <id> <port> pdf-recu <id> <fichier>
//   scenarios_fournisseurs <dossier>/zelvan_stock.db preparer bon-partiel reglement-partiel
//   scenarios_fournisseurs <dossier>/zelvan_stock.db releve <fournisseurId> <dossier>
//
// `ticket-recu` sends a voucher's receipt ticket to a 58 mm network printer on 127.0.0.1 at
// that port, set to cut and to open its drawer; `pdf-recu` writes the receipt's PDF.
// `reglement-partiel` moves the clock to 10 March and pays 25 000 of the first debt by a
// validated cheque voucher. `releve` writes a supplier's whole statement as
// "releve_<name>.pdf" into that folder and prints its lines.

#include "app/application_services.h"
#include "cash/caisse_service.h"
#include "cash/services_caisse.h"
#include "catalogue/produit.h"
#include "catalogue/produit_service.h"
#include "catalogue/services_catalogue.h"
#include "core/database_helper.h"
#include "core/enterprise_context.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/permissions_application.h"
#include "core/services_core.h"
#include "core/services_socle.h"
#include "core/zelvan_exception.h"
#include "printing/imprimante_configuree.h"
#include "printing/imprimante_service.h"
#include "printing/resultat_impression.h"
#include "printing/services_impression.h"
#include "purchase_documents/bon_achat_fournisseur.h"
#include "purchase_documents/bon_achat_fournisseur_service.h"
#include "purchase_documents/services_documents_achat.h"
#include "purchasing/fournisseur_service.h"
#include "purchasing/services_achats.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "supplier_accounts/reglement_fournisseur_actions_service.h"
#include "supplier_accounts/reglement_fournisseur_service.h"
#include "supplier_accounts/releve_fournisseur_pdf_service.h"
#include "supplier_accounts/releve_fournisseur_service.h"
#include "supplier_accounts/services_documents_fournisseurs.h"
#include "supplier_accounts/services_fournisseurs.h"
#include "support/session_de_test.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <functional>
#include <map>
#include <memory>

using namespace zelvan;

namespace {

// Identifies the manager's row in utilisateurs. preparer() inserts the row only when this value is
// missing, and connecter() looks it up by the same value, so changing it makes files already
// prepared look unprepared.
const QString uuidGerant = QStringLiteral("scenario-gerant");
const QString nomGerant = QStringLiteral("Paul Gérant");
// bon() finds the supplier and the product by these exact names, so preparer() and bon() must go
// on using the same constants.
const QString nomFournisseur = QStringLiteral("Grossiste Central");
const QString nomProduit = QStringLiteral("Riz de scénario");
// The tables comptes() dumps before and after a refused validation. A change in a table not listed
// here goes unnoticed by validerSansCaisse() and revalider(); sync_outbox is listed so that a
// refused voucher is also seen to queue nothing.
const QStringList tables{"dettes_fournisseurs",
                         "paiements_dettes_fournisseurs",
                         "reglements_fournisseurs",
                         "bons_achat_fournisseurs",
                         "mouvements_caisse",
                         "caisses",
                         "sync_outbox",
                         "sync_sale_aggregates"};

// One stream serves the whole run. Each message ends with Qt::endl, which flushes it, so the lines
// of finished scenarios are already out when an error is written to stderr.
QTextStream& sortie() {
    static QTextStream flux(stdout);
    return flux;
}

// 1 March 2025 at 09:00 plus the time this run has lasted: the scenarios' dates are fixed,
// their order kept.
class HorlogeScenario : public Horloge {
public:
    // The start is held in microseconds: Qt gives milliseconds since the epoch, hence the factor
    // 1000. Local time makes the shop's clock read 09:00 in whatever zone the machine is set to.
    HorlogeScenario()
        : m_depart(QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::LocalTime).toMSecsSinceEpoch() * 1000) {
        m_ecoule.start();
    }
    // nsecsElapsed() counts nanoseconds, so 1.5 s of run gives 1 500 000 000 / 1000 = 1 500 000
    // microseconds after the start.
    qint64 maintenantMicros() const override { return m_depart + m_ecoule.nsecsElapsed() / 1000; }
    // Jumps to `moment`; the time goes on from there.
    void aller(const QDateTime& moment) {
        m_depart = moment.toMSecsSinceEpoch() * 1000;
        // Restarted together with the new start; otherwise the time already run would be added to
        // it, and a jump to 10:00 made two seconds into the run would read 10:00:02.
        m_ecoule.restart();
    }

private:
    // Microseconds since the epoch, the moment at which m_ecoule was last started.
    qint64 m_depart;
    QElapsedTimer m_ecoule;
};

// Holds one public method for each scenario name. No identifier is kept in the object between
// scenarios: each one signs in, then finds its bill, debt or voucher again in the database, which
// is why a sequence may be split over several runs on the same file.
class Scenarios {
public:
    // Both references must outlive this object. The direct SQL here goes through the connection
    // handed out by the services themselves.
    Scenarios(ApplicationServices& services, HorlogeScenario& horloge)
        : m_services(services), m_horloge(horloge), m_db(*services.database().database()) {}

    // The user's row has to come before connecter(), which throws when it is missing, and
    // connecter() before the supplier and the product, so that these are added under the manager's
    // session.
    void preparer() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        // Makes the step repeatable: on a file that already holds the manager, the row is kept and
        // the role is not looked up again.
        if (!m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant})) {
            // Accepts a role owned by this enterprise or one shared by all (entrepriseId NULL).
            // When both exist the lowest id wins, so the choice is the same on each run.
            const auto role =
                m_db.scalar(QStringLiteral("SELECT id FROM roles WHERE code = 'gerant' AND "
                                           "(entrepriseId = ? OR entrepriseId IS NULL) ORDER BY id "
                                           "LIMIT 1"),
                            {entrepriseId});
            if (!role)
                throw StateError(QStringLiteral("Le rôle gérant est introuvable."));
            // The row is written by SQL and the session is later set directly by connecter(), with
            // no password typed, so the hash and salt columns only need to be filled.
            m_db.rawInsert(
                QStringLiteral("INSERT INTO utilisateurs (uuid, entrepriseId, etablissementId, nomComplet, "
                               "nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, motDePasseSalt, "
                               "roleId, actif, doitChangerMotDePasse, dateCreation) VALUES (?, ?, ?, ?, "
                               "'gerant-scenario', 'gerant-scenario', 'h', 's', ?, 1, 0, ?)"),
                {uuidGerant, entrepriseId, etablissementId, nomGerant, role->toLongLong(),
                 m_services.socle().horloge.texteLocal()});
        }
        // Payables travel: the device is in hybrid mode, so the outbox captures them.
        m_db.execute(
            QStringLiteral("INSERT OR REPLACE INTO parametres (cle, valeur, dateModification) VALUES (?, "
                           "'hybride', ?)"),
            {QStringLiteral("synchronisation.mode.%1.%2").arg(entrepriseId).arg(etablissementId),
             m_services.socle().horloge.texteLocal()});
        // From here on the services act for the manager whose row was just ensured.
        connecter();
        Fournisseur f;
        f.nom = nomFournisseur;
        f.telephone = QStringLiteral("699 00 11 22");
        m_services.achats().fournisseurs().ajouterFournisseur(f);
        Produit p;
        p.nom = nomProduit;
        p.categorie = QStringLiteral("Scénario");
        // The bills do not use this price: bon() derives the unit price of its line from the total
        // it is asked for.
        p.prixAchat = 1000;
        p.prixVente = 2000;
        p.unite = QStringLiteral("unité");
        m_services.catalogue().produits().ajouterProduit(p);
        sortie() << "préparé : " << nomFournisseur << ", " << nomProduit << Qt::endl;
    }

    // A bill of 100 000 paid 40 000 in cash at its validation, from a register opened for it
    // and closed after, so that the next scenarios start with none open.
    void bonPartiel() {
        connecter();
        CaisseService& caisse = m_services.caisse().caisse();
        // The register opens with 40 000, exactly what the bill then takes out in cash, which
        // leaves 0 for the closing below.
        caisse.ouvrirCaisse(QStringLiteral("Paiement initial du bon"), 40000);
        // Must run between the opening and the closing, because the initial payment is in cash. It
        // leaves 100 000 - 40 000 = 60 000 owed, the amount the cash draft pays later.
        const qint64 id = bon(100000, 40000, QStringLiteral("ESPECES"));
        caisse.fermerCaisse(QStringLiteral("Fin du paiement initial"), 0);
        sortie() << "bon " << id << " validé : 100000, payé 40000" << Qt::endl;
    }

    // Drafts the payment of everything left on the first debt, 100 000 - 40 000 = 60 000.
    // Validation is a separate step, so that the same draft can first be refused and then
    // accepted.
    void brouillonEspeces() {
        connecter();
        const qint64 id = m_services.fournisseurs().reglements().creerBrouillonDepuisDette(
            dette(1), QStringLiteral("ESPECES"), QString(), QString(), 60000);
        sortie() << "brouillon " << id << " : 60000 en espèces" << Qt::endl;
    }

    // Must fail with the register's message and leave every table as it was.
    void validerSansCaisse() {
        connecter();
        // Taken before the attempt and compared after it. Signing in writes to none of the tables,
        // so whatever differs comes from the validation.
        const auto avant = comptes();
        bool refuse = false;
        try {
            m_services.fournisseurs().reglements().validerReglementDansTransaction(
                dernier(QStringLiteral("ESPECES")));
        } catch (const ZelvanException& e) {
            // Remembered apart from the comparison: an accepted validation is a failure of the
            // scenario in itself, whatever the tables hold.
            refuse = true;
            sortie() << "refusé : " << e.message() << Qt::endl;
        }
        // Compares the full text of the rows, so a cell changed in an existing row is found as
        // well as an added or removed row.
        const bool inchange = comptes() == avant;
        sortie() << "tables inchangées : " << (inchange ? "oui" : "non") << Qt::endl;
        // Checked after both lines are printed, so the output already tells whether the refusal or
        // the unchanged tables were missing.
        if (!refuse || !inchange)
            throw StateError(QStringLiteral("La validation refusée a laissé une trace."));
    }

    // Unlike the register of bonPartiel(), this one is left open for the cash voucher that
    // follows, even in a later run. Its 100 000 covers the 60 000 to be paid.
    void ouvrirCaisse() {
        connecter();
        const Caisse caisse = m_services.caisse().caisse().ouvrirCaisse(QStringLiteral("Règlements"), 100000);
        sortie() << "caisse ouverte " << *caisse.id << " fond " << caisse.fondTheorique << Qt::endl;
    }

    // Works on the draft that validerSansCaisse() saw refused: dernier() picks the cash voucher
    // with the highest id, and a refusal creates no new one.
    void validerEspeces() { valider(QStringLiteral("ESPECES")); }

    // A second validation of the cash voucher: refused, and nothing posted twice.
    void revalider() {
        // Here the exception is the expected end: the catch block returns after the comparison,
        // and going past it means that the voucher was accepted again.
        connecter();
        const auto avant = comptes();
        try {
            // dernier() selects by payment mode and not by status, which is how the voucher
            // already validated is found again.
            m_services.fournisseurs().reglements().validerReglementDansTransaction(
                dernier(QStringLiteral("ESPECES")));
        } catch (const ZelvanException& e) {
            sortie() << e.message() << Qt::endl;
            if (comptes() != avant)
                throw StateError(QStringLiteral("La validation refusée a laissé une trace."));
            return;
        }
        // Reached only when the second validation did not throw.
        throw StateError(QStringLiteral("Le règlement a été validé deux fois."));
    }

    // A second bill of 30 000 with nothing paid, and a cheque draft of 10 000 on its debt.
    void brouillonCheque() {
        connecter();
        // With 0 paid there is no payment mode to give, and the whole 30 000 stays owed.
        const qint64 bonId = bon(30000, 0, QString());
        // The debt is read from the bill just validated instead of being taken by rank, so it is
        // the right one however many debts the file already holds. bon() must have returned first,
        // since it both saves and validates the bill.
        const qint64 detteId =
            m_db.scalar(QStringLiteral("SELECT detteFournisseurId FROM bons_achat_fournisseurs WHERE id = ?"),
                        {bonId})
                ->toLongLong();
        // Pays 10 000 of the 30 000, so 20 000 should remain once the voucher is validated.
        const qint64 id = m_services.fournisseurs().reglements().creerBrouillonDepuisDette(
            detteId, QStringLiteral("CHEQUE"), QString(), QStringLiteral("CHQ-0001"), 10000);
        sortie() << "bon " << bonId << " validé : 30000 ; brouillon " << id << " : 10000 par chèque"
                 << Qt::endl;
    }

    // Takes the newest cheque voucher, whichever scenario made it: run after reglement-partiel, it
    // would pick that scenario's voucher and not the one of brouillon-cheque.
    void validerCheque() { valider(QStringLiteral("CHEQUE")); }

    // Nine days after the bill, 25 000 of its debt paid by a validated cheque voucher.
    void reglementPartiel() {
        connecter();
        // Moved before the draft is created, so that both the draft and its validation fall on 10
        // March. Scenarios named later in the same run go on from this date, while a new run
        // starts again on 1 March.
        m_horloge.aller(QDateTime(QDate(2025, 3, 10), QTime(10, 0), Qt::LocalTime));
        // Rank 1 is the debt of the first bill. With 60 000 owed after bon-partiel, paying 25 000
        // leaves 35 000, an amount still open for the statement to show.
        const qint64 id = m_services.fournisseurs().reglements().creerBrouillonDepuisDette(
            dette(1), QStringLiteral("CHEQUE"), QString(), QStringLiteral("CHQ-0002"), 25000);
        sortie() << "brouillon " << id << " : 25000 par chèque" << Qt::endl;
        // Finds the draft just made, since it has the highest id among the cheque vouchers.
        valider(QStringLiteral("CHEQUE"));
    }

    // The printer is described in memory only, so no printer has to be configured in the database.
    // Something must be listening on the port, or the sending ends in the failure thrown below.
    void ticketRecu(qint64 id, int port) {
        connecter();
        ImprimanteConfiguree imprimante;
        imprimante.id = QStringLiteral("scenario-tcp");
        imprimante.nom = QStringLiteral("Imprimante de scénario");
        imprimante.typeConnexion = TypeConnexionImprimante::reseau;
        imprimante.adresseIp = QStringLiteral("127.0.0.1");
        imprimante.port = port;
        imprimante.largeurPapierMm = 58;
        imprimante.couperPapier = true;
        imprimante.ouvrirTiroirCaisse = true;
        ReglementFournisseurActionsService& actions = m_services.documentsFournisseurs().actionsReglements();
        // The ticket is built before anything is sent, for the same printer description that is
        // then used to send it.
        const QByteArray octets = actions.preparerTicket(id, imprimante);
        // Printing reports its result through a callback; this local loop keeps the method
        // waiting, so the next scenario starts only once the result is known.
        QEventLoop boucle;
        ResultatImpression resultat;
        // The callback may capture the locals by reference because this frame stays alive in
        // exec() until quit() is called. The result must come while the loop runs: a quit() made
        // before exec() has no effect.
        m_services.impression().imprimantes().imprimerTicket(
            octets, imprimante, ReglementFournisseurActionsService::codePermission(),
            [&](const ResultatImpression& r) {
                resultat = r;
                boucle.quit();
            });
        boucle.exec();
        sortie() << "ticket " << id << " : " << octets.size() << " octets, "
                 << (resultat.reussi() ? "envoyé" : "échec") << " " << resultat.message << Qt::endl;
        // Thrown after the line is printed, so the number of bytes and the printer's message
        // appear even on failure, and main() ends with code 1.
        if (!resultat.reussi())
            throw StateError(resultat.message);
    }

    // Writes to the path given by the caller; the name proposed by the service is only printed. An
    // existing file at that path is replaced.
    void pdfRecu(qint64 id, const QString& chemin) {
        connecter();
        const ReglementFournisseurPdf pdf =
            m_services.documentsFournisseurs().actionsReglements().preparerPdf(id);
        QFile f(chemin);
        // write() returns the number of bytes taken, or -1 on error, so comparing it with the size
        // catches a partial write as well as a failed one.
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf.bytes) != pdf.bytes.size())
            throw StateError(QStringLiteral("Écriture impossible : ") + chemin);
        sortie() << "pdf " << pdf.nomFichier << " : " << pdf.bytes.size() << " octets" << Qt::endl;
    }

    void releve(qint64 fournisseurId, const QString& dossier) {
        connecter();
        // Neither of the two optional bounds is given and all line types are kept, so the
        // supplier's account comes out in full.
        const ReleveCompteFournisseur r = m_services.fournisseurs().releves().genererReleve(
            std::nullopt, std::nullopt, FiltreTypeReleveFournisseur::toutes, fournisseurId);
        // Amounts are formatted with two fixed decimals because QTextStream keeps six significant
        // digits by default: 1234567 would come out as 1.23457e+06.
        for (const auto& l : r.lignes)
            sortie() << l.type << " debit " << QString::number(l.debit, 'f', 2) << " credit "
                     << QString::number(l.credit, 'f', 2) << " solde " << QString::number(l.solde, 'f', 2)
                     << Qt::endl;
        for (const auto& d : r.dettesOuvertes)
            sortie() << "dette ouverte " << d.reference << " " << QString::number(d.resteDu, 'f', 2) << " "
                     << d.anciennete << Qt::endl;
        for (const auto& a : r.anomalies)
            sortie() << "avertissement : " << a << Qt::endl;
        const EnterpriseContext contexte = m_services.core().contexte().charger();
        // The statement is dated by the scenario's clock, not the machine's, so the document
        // agrees with the dates of its lines.
        const QByteArray pdf = ReleveFournisseurPdfService().generer(
            r, contexte.entreprise, contexte.etablissement, m_horloge.maintenant());
        // The service derives the file name from the statement. The folder must already exist,
        // since opening a QFile creates no directory.
        const QString chemin = QDir(dossier).filePath(ReleveFournisseurPdfService::nomFichier(r));
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
            throw StateError(QStringLiteral("Écriture impossible : ") + chemin);
        sortie() << "pdf " << chemin << " : " << pdf.size() << " octets" << Qt::endl;
    }

private:
    // Opens the manager's session and is called by each scenario, because a new process starts
    // with none. It replaces the session in place, so calling it twice, as reglementPartiel() does
    // through valider(), does no harm.
    void connecter() {
        const auto [entrepriseId, etablissementId] = m_services.core().contexte().exigerIdsAvecExecutor(m_db);
        const auto id =
            m_db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant});
        // Thrown before the session is touched, which turns a forgotten first step into a clear
        // message.
        if (!id)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        // The manager's role grants no bill or voucher right: the scenarios add those they use
        // to the role's own.
        QStringList droits = PermissionsApplication::definition(QStringLiteral("gerant"))->permissions;
        // Adds a code only when the role lacks it, so the list holds no duplicate if the role's
        // definition later gains one of these rights.
        for (const char* code : {"bons_achat_fournisseurs.voir", "bons_achat_fournisseurs.creer",
                                 "bons_achat_fournisseurs.valider", "bons_achat_fournisseurs.payer_initial",
                                 "reglements_fournisseurs.voir", "reglements_fournisseurs.creer",
                                 "reglements_fournisseurs.valider", "reglements_fournisseurs.imprimer",
                                 "releves_fournisseurs.voir", "releves_fournisseurs.voir_soldes",
                                 "releves_fournisseurs.imprimer", "releves_fournisseurs.exporter",
                                 "dettes_fournisseurs.voir", "fournisseurs.voir", "finances.prix_achat"})
            if (!droits.contains(QString::fromLatin1(code)))
                droits << QString::fromLatin1(code);
        AuthResult session = test::sessionDeTest(entrepriseId, {etablissementId}, droits, id->toLongLong());
        session.utilisateur.nomComplet = nomGerant;
        session.role.code = QStringLiteral("gerant");
        session.role.nom = QStringLiteral("Gérant");
        // Set last, once the name and role are filled in, so that the services receive a complete
        // session.
        m_services.securite().session().setValue(session);
    }
    // Creates a bill for `total` and validates it at once, with `paye` settled in `mode`. Returns
    // the bill's id, from which brouillonCheque() reaches the debt.
    qint64 bon(double total, double paye, const QString& mode) {
        // The highest id wins, so if several suppliers bear this name the latest is used; the
        // product below is chosen in the same way.
        const auto fournisseurId =
            m_db.scalar(QStringLiteral("SELECT id FROM fournisseurs WHERE nom = ? ORDER BY id DESC LIMIT 1"),
                        {nomFournisseur});
        const auto produitId = m_db.scalar(
            QStringLiteral("SELECT id FROM produits WHERE nom = ? ORDER BY id DESC LIMIT 1"), {nomProduit});
        if (!fournisseurId || !produitId)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « preparer »."));
        BonAchatFournisseur entete;
        entete.fournisseurId = fournisseurId->toLongLong();
        entete.typeOrigine = BonAchatFournisseur::origineDirecte();
        BonAchatFournisseurLigne ligne;
        ligne.produitId = produitId->toLongLong();
        ligne.produitNomHistorique = nomProduit;
        // Ten units at a tenth of the total give back the total: 100 000 becomes 10 x 10 000, and
        // 30 000 becomes 10 x 3 000.
        ligne.quantite = 10;
        ligne.prixAchatUnitaire = total / 10;
        BonAchatFournisseurService& bons = m_services.documentsAchat().bons();
        // The draft has to be saved first, since validation works on a stored bill and takes its
        // id.
        const qint64 id = bons.enregistrerBrouillon(entete, std::nullopt, {ligne});
        bons.validerBonAchatDansTransaction(id, mode, paye);
        return id;
    }
    // `rang` counts from 1 in order of creation: rank 1 gives OFFSET 0, the oldest debt. Later
    // bills do not shift it. Throws when there are fewer debts than that.
    qint64 dette(qint64 rang) {
        const auto id = m_db.scalar(
            QStringLiteral("SELECT id FROM dettes_fournisseurs ORDER BY id LIMIT 1 OFFSET ?"), {rang - 1});
        if (!id)
            throw StateError(QStringLiteral("Lancer d’abord le scénario « bon-partiel »."));
        return id->toLongLong();
    }
    // Returns the newest voucher in that mode, draft or validated; a caller that needs a draft
    // must run after the scenario that creates it.
    qint64 dernier(const QString& mode) {
        const auto id = m_db.scalar(
            QStringLiteral(
                "SELECT id FROM reglements_fournisseurs WHERE modePaiement = ? ORDER BY id DESC LIMIT 1"),
            {mode});
        if (!id)
            throw StateError(
                QStringLiteral("Aucun brouillon en %1 : lancer d’abord son scénario.").arg(mode));
        return id->toLongLong();
    }
    // Validates the newest voucher of that mode. A refusal is left to pass up to main(), since
    // here it means that the scenario failed.
    void valider(const QString& mode) {
        connecter();
        const qint64 id = dernier(mode);
        m_services.fournisseurs().reglements().validerReglementDansTransaction(id);
        // Read back from the table, so the line printed shows what was stored, including the
        // reference and the amount left after the payment.
        const auto r = m_db.firstRow(
            QStringLiteral("SELECT reference, statut, resteApres FROM reglements_fournisseurs WHERE id = ?"),
            {id});
        sortie() << "règlement " << r->value(QStringLiteral("reference")).toString() << " "
                 << r->value(QStringLiteral("statut")).toString() << ", reste "
                 << r->value(QStringLiteral("resteApres")).toDouble() << Qt::endl;
    }
    // Returns the content of each listed table as one text, so that two states are compared with a
    // plain ==. An empty table gives an empty text.
    std::map<QString, QString> comptes() {
        std::map<QString, QString> c;
        for (const auto& table : tables) {
            QString texte;
            // Rows are read in rowid order, so that an unchanged table gives the same text twice.
            for (const auto& ligne :
                 m_db.rawQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table))) {
                // Writes a row as "column=value;" pairs and ends it with a line feed, for instance
                // "id=1;actif=1;". The column names keep equal values in different columns apart.
                for (auto it = ligne.cbegin(); it != ligne.cend(); ++it)
                    texte += it.key() + QLatin1Char('=') + it.value().toString() + QLatin1Char(';');
                texte += QLatin1Char('\n');
            }
            c[table] = texte;
        }
        return c;
    }

    // None of these three is owned: main() creates the services and the clock before this object,
    // so they are destroyed after it.
    ApplicationServices& m_services;
    HorlogeScenario& m_horloge;
    DatabaseConnection& m_db;
};

} // namespace

// Returns 0 when all the named scenarios passed, 1 when one failed, and 2 when the command line is
// wrong.
int main(int argc, char** argv) {
    // The receipt's PDF is drawn with the bundled fonts, which need a GUI application.
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // Only the folder of the given path is handed to the services, so the file name must be the
    // one they use themselves; another name would otherwise be ignored and a different file
    // opened.
    if (arguments.size() < 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        QTextStream(stderr)
            << "usage: scenarios_fournisseurs <dossier>/" << DatabaseHelper::nomFichier()
            << " preparer|bon-partiel|brouillon-especes|valider-sans-caisse|ouvrir-caisse|"
               "valider-especes|revalider|brouillon-cheque|valider-cheque|reglement-partiel|"
               "ticket-recu <id> <port>|pdf-recu <id> <fichier>|releve <fournisseurId> <dossier>..."
            << Qt::endl;
        return 2;
    }
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    // Shared between the services and the scenarios, so that aller() moves the very clock the
    // services read.
    const auto horloge = std::make_shared<HorlogeScenario>();
    options.horloge = horloge;
    // The options are moved here, so they must be complete by now and are not to be read
    // afterwards.
    ApplicationServices services(std::move(options));
    Scenarios scenarios(services, *horloge);
    // Scenarios without arguments only. Those that take two words are recognised in the loop below
    // before this table is searched.
    const std::map<QString, std::function<void()>> actions{
        {QStringLiteral("preparer"), [&] { scenarios.preparer(); }},
        {QStringLiteral("bon-partiel"), [&] { scenarios.bonPartiel(); }},
        {QStringLiteral("brouillon-especes"), [&] { scenarios.brouillonEspeces(); }},
        {QStringLiteral("valider-sans-caisse"), [&] { scenarios.validerSansCaisse(); }},
        {QStringLiteral("ouvrir-caisse"), [&] { scenarios.ouvrirCaisse(); }},
        {QStringLiteral("valider-especes"), [&] { scenarios.validerEspeces(); }},
        {QStringLiteral("revalider"), [&] { scenarios.revalider(); }},
        {QStringLiteral("brouillon-cheque"), [&] { scenarios.brouillonCheque(); }},
        {QStringLiteral("valider-cheque"), [&] { scenarios.validerCheque(); }},
        {QStringLiteral("reglement-partiel"), [&] { scenarios.reglementPartiel(); }},
    };
    const QStringList noms = arguments.mid(1);
    // Runs the names in the order given and stops at the first failure, since later scenarios
    // build on what earlier ones left in the database.
    for (qsizetype i = 0; i < noms.size(); ++i) {
        const QString& nom = noms.at(i);
        if (nom == QLatin1String("ticket-recu") || nom == QLatin1String("pdf-recu") ||
            nom == QLatin1String("releve")) {
            // Both arguments must lie inside the list: with "releve 1" alone, i is 0 and the size
            // 2, so 0 + 2 >= 2 and the command is refused.
            if (i + 2 >= noms.size()) {
                QTextStream(stderr) << nom << " : deux arguments attendus" << Qt::endl;
                return 2;
            }
            const qint64 id = noms.at(i + 1).toLongLong();
            const QString second = noms.at(i + 2);
            // Skips the two arguments; the loop's own ++i then lands on the next scenario name.
            // `nom` still refers to the current one, because it is bound to the list element and
            // not to the index.
            i += 2;
            try {
                if (nom == QLatin1String("ticket-recu"))
                    scenarios.ticketRecu(id, second.toInt());
                else if (nom == QLatin1String("releve"))
                    scenarios.releve(id, second);
                else
                    scenarios.pdfRecu(id, second);
            } catch (const ZelvanException& e) {
                QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
                return 1;
            }
            continue;
        }
        const auto action = actions.find(nom);
        // A misspelt name is found only when its turn comes, so the scenarios before it have
        // already run and their rows remain.
        if (action == actions.end()) {
            QTextStream(stderr) << "scénario inconnu : " << nom << Qt::endl;
            return 2;
        }
        try {
            action->second();
        } catch (const ZelvanException& e) {
            QTextStream(stderr) << nom << " : " << e.message() << Qt::endl;
            return 1;
        }
    }
    return 0;
}
