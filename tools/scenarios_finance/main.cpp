// Test-only driver: the financial dashboard's synthesis, comparison and series of a database
// file through the program's services, with the clock set on a fixed moment (20 March 2025 at
// noon, or the local ISO date-time in ZELVAN_MAINTENANT) and a user holding the dashboard's
// three rights, so that the figures can be set against what the sqlite3 shell reads from the
// same file.
//
//   scenarios_finance <dossier>/zelvan_stock.db preparer
//   scenarios_finance <dossier>/zelvan_stock.db synthese 2025-03-01 2025-03-31
//   scenarios_finance <dossier>/zelvan_stock.db comparaison 2025-03-01 2025-03-31 2025-02-01 2025-02-28
//   scenarios_finance <dossier>/zelvan_stock.db serie 2025-03-30 2025-03-30
//   scenarios_finance <dossier>/zelvan_stock.db excel 2025-03-01 2025-03-31 <dossier>/tableau.xlsx
//   scenarios_finance <dossier>/zelvan_stock.db pdf 2025-03-01 2025-03-31 <dossier>/tableau.pdf
//
// The two exports label their period as the dashboard page does (the chip whose range it is
// on the clock's day, else a custom range) and their share writes the file twice: at the path
// given and, beside it, under the name the export offers.
//
// The records are printed on the standard output as JSON, the steps of a read on the error
// output ("étape 3/10").

#include "app/application_services.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/langue_active.h"
#include "core/services_core.h"
#include "core/suivi_progression.h"
#include "core/zelvan_exception.h"
#include "finance/jeu_finance.h"
#include "finance/periode_financiere.h"
#include "finance/services_documents_finance.h"
#include "finance/services_finance.h"
#include "finance/tableau_financier_excel_service.h"
#include "finance/tableau_financier_pdf_service.h"
#include "finance/tableau_financier_service.h"
#include "platform/document_share_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <nlohmann/json.hpp>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

// Reports the steps of a long read on the error output, which leaves the standard output as JSON
// that another tool can parse.
class SuiviConsole : public SuiviProgression {
public:
    void etape(int numero, int total) override {
        QTextStream(stderr) << QStringLiteral("étape %1/%2").arg(numero).arg(total) << Qt::endl;
    }
    // The driver offers no way to cancel, so a read is never asked to stop.
    bool annule() const override { return false; }
};

// The share of the exports: the bytes at the path of the command line and under the offered
// name in the same folder.
class PartageVersFichier : public DocumentShareService {
public:
    // Needs viser to have been called first: without a path it writes nothing and returns no
    // value. Otherwise it returns the path from the command line, not the offered one.
    std::optional<QString> partager(const DocumentPartage& document) override {
        if (m_chemin.isEmpty())
            return std::nullopt;
        // Only the folder of the given path is kept: for /tmp/t/tableau.xlsx and an offered name
        // of a.xlsx, the second copy is /tmp/t/a.xlsx.
        const QString offert = QFileInfo(m_chemin).absoluteDir().filePath(document.nomFichier);
        // If the offered name is the one given on the command line, the same file is simply
        // written twice with the same bytes.
        for (const QString& chemin : {m_chemin, offert}) {
            QFile f(chemin);
            // A partial write is an error as much as a failed opening. The exception stops the
            // loop, so a failure on the second path leaves the first file in place.
            if (!f.open(QIODevice::WriteOnly) || f.write(document.octets) != document.octets.size())
                throw std::runtime_error("écriture impossible : " + chemin.toStdString());
        }
        QTextStream(stdout) << "fichier : " << offert << Qt::endl;
        QTextStream(stdout) << "sujet : " << document.sujet << Qt::endl;
        return m_chemin;
    }
    // Deliberately empty: a command-line run has no folder window to show.
    void ouvrirDossier(const QString&) override {}
    // Sets the target of the next share. It is called from main through the concrete type, as the
    // sharing interface has no notion of a command-line path.
    void viser(const QString& chemin) { m_chemin = chemin; }

private:
    QString m_chemin;
};

// Identifies the scenarios' manager between runs: preparer inserts the row, and main looks it up
// at the start of each command.
const QString uuidGerant = QStringLiteral("utilisateur-scenarios-finance");

// Gives UTF-8, the encoding the JSON library expects; its dump throws on text that is not valid
// UTF-8.
std::string texteJson(const QString& texte) {
    return texte.toStdString();
}

// An unreadable value is reported and then ignored, so the run goes on with the fixed moment of
// the test data. A date-time without an offset is taken as local time.
QDateTime maintenantScenario() {
    const QByteArray texte = qgetenv("ZELVAN_MAINTENANT");
    if (!texte.isEmpty()) {
        const QDateTime lu = QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate);
        if (lu.isValid())
            return lu;
        QTextStream(stderr) << "ZELVAN_MAINTENANT illisible : " << texte << Qt::endl;
    }
    return test::JeuFinance::maintenant();
}

// Turns a command-line day into its local midnight. Impossible days such as 2025-02-30 are refused
// rather than shifted; main calls this inside its try block, so the error ends in exit code 1.
QDateTime jourArgument(const QString& texte) {
    const QDate jour = QDate::fromString(texte, Qt::ISODate);
    if (!jour.isValid())
        throw ArgumentError(QStringLiteral("Date illisible : ") + texte);
    return QDateTime(jour, QTime(0, 0), Qt::LocalTime);
}

// The ordered JSON type keeps the keys in the order of these lines, which makes two outputs easy
// to compare. The same function serves synthese and both halves of comparaison.
ordered_json json(const SyntheseFinanciere& s) {
    ordered_json j;
    j["dateDebut"] = texteJson(DateIso::local(s.dateDebut));
    j["dateFin"] = texteJson(DateIso::local(s.dateFin));
    j["chiffreAffaires"] = s.chiffreAffaires;
    j["coutDesVentes"] = s.coutDesVentes;
    j["beneficeBrut"] = s.beneficeBrut;
    j["totalAchats"] = s.totalAchats;
    j["totalDepenses"] = s.totalDepenses;
    j["beneficeNet"] = s.beneficeNet;
    j["totalEncaisse"] = s.totalEncaisse;
    j["totalDecaisse"] = s.totalDecaisse;
    j["caisseOuverte"] = s.caisseOuverte;
    j["soldeCaisseOuverte"] = s.soldeCaisseOuverte;
    j["creancesClientsActives"] = s.creancesClientsActives;
    j["dettesFournisseursActives"] = s.dettesFournisseursActives;
    j["valeurStock"] = s.valeurStock;
    j["valeurPertes"] = s.valeurPertes;
    j["nombreVentes"] = s.nombreVentes;
    j["nombreAchats"] = s.nombreAchats;
    j["ticketMoyen"] = s.ticketMoyen;
    j["margeBrute"] = s.margeBrute;
    return j;
}

// The names are spelled out because an enum value has no text of its own; here they become the
// keys of the variations. The last value breaks out to the final return, so the function returns
// on all paths, and without a default the compiler can warn about a value added later.
const char* nom(IndicateurFinancierCompare i) {
    switch (i) {
    case IndicateurFinancierCompare::chiffreAffaires:
        return "chiffreAffaires";
    case IndicateurFinancierCompare::beneficeBrut:
        return "beneficeBrut";
    case IndicateurFinancierCompare::beneficeNet:
        return "beneficeNet";
    case IndicateurFinancierCompare::achats:
        return "achats";
    case IndicateurFinancierCompare::depenses:
        return "depenses";
    case IndicateurFinancierCompare::nombreVentes:
        return "nombreVentes";
    case IndicateurFinancierCompare::nombreAchats:
        return "nombreAchats";
    case IndicateurFinancierCompare::ticketMoyen:
        return "ticketMoyen";
    case IndicateurFinancierCompare::margeBrute:
        break;
    }
    return "margeBrute";
}

// Any value other than the two tested is written as "stable".
const char* nom(TendanceFinanciere t) {
    return t == TendanceFinanciere::augmentation ? "augmentation"
           : t == TendanceFinanciere::diminution ? "diminution"
                                                 : "stable";
}

// Separate from the trend: the output carries both, the direction of the change and how it is
// judged.
const char* nom(EvaluationFinanciere e) {
    switch (e) {
    case EvaluationFinanciere::amelioration:
        return "amelioration";
    case EvaluationFinanciere::degradation:
        return "degradation";
    case EvaluationFinanciere::neutre:
        return "neutre";
    case EvaluationFinanciere::stable:
        break;
    }
    return "stable";
}

// Tells the reader of a series how wide each interval is, and so how to read the keys of its
// points.
const char* nom(GranulariteFinanciere g) {
    switch (g) {
    case GranulariteFinanciere::heure:
        return "heure";
    case GranulariteFinanciere::jour:
        return "jour";
    case GranulariteFinanciere::semaine:
        return "semaine";
    case GranulariteFinanciere::mois:
        break;
    }
    return "mois";
}

} // namespace

int main(int argc, char** argv) {
    // The PDF lays its text out with the bundled fonts, which need the GUI application.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The platform has to be chosen before this line, since Qt loads it while constructing the
    // application. Offscreen lets the driver run without a display, and a value already in the
    // environment is kept.
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // The services receive only the folder, so the file name must be the one they will open there;
    // another name is refused.
    if (arguments.size() < 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        QTextStream(stderr) << "usage: scenarios_finance <dossier>/" << DatabaseHelper::nomFichier()
                            << " preparer | synthese <début> <fin> | comparaison <début> <fin> <début "
                               "précédent> <fin précédente> | serie <début> <fin> | excel|pdf <début> <fin> "
                               "<fichier>"
                            << Qt::endl;
        return 2;
    }
    // The same clock object goes to the services and is used further down to match the period, so
    // both see the same day.
    auto horloge = std::make_shared<test::HorlogeFixe>(maintenantScenario());
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    options.horloge = horloge;
    // Kept under its concrete type as well as handed to the services, because viser has to be
    // called on this same object before an export is shared.
    auto partage = std::make_shared<PartageVersFichier>();
    options.partageDocuments = partage;
    ApplicationServices services(std::move(options));
    auto& db = *services.database().database();
    const QString commande = arguments.at(1);
    try {
        const auto [entrepriseId, etablissementId] = services.core().contexte().exigerIdsAvecExecutor(db);
        // The manager account `preparer` writes, so that the audit entries name it by its id.
        const auto gerant =
            db.scalar(QStringLiteral("SELECT id FROM utilisateurs WHERE uuid = ?"), {uuidGerant});
        // The session holds just the three dashboard rights. When the account does not exist yet,
        // as on the first preparer, the user id falls back to 1.
        services.securite().session().setValue(test::sessionDeTest(
            entrepriseId, {etablissementId},
            {QStringLiteral("finances.statistiques"), QStringLiteral("finances.benefices"),
             QStringLiteral("finances.valeur_stock")},
            gerant && !gerant->isNull() ? gerant->toLongLong() : 1));
        auto& tableau = services.finance().tableauFinancier();
        SuiviConsole suivi;
        if (commande == QStringLiteral("preparer")) {
            // The sample data and the account are written through one transaction, so they belong
            // together. The account uses INSERT OR IGNORE: on a repeat run, a row that would break
            // a uniqueness rule is skipped instead of raising an error.
            db.transaction([&](DatabaseExecutor& txn) {
                test::JeuFinance::semer(txn, entrepriseId, etablissementId);
                // An account that cannot sign in (no usable password): the scenarios' manager.
                txn.rawInsert(
                    QStringLiteral(
                        "INSERT OR IGNORE INTO utilisateurs (uuid, entrepriseId, etablissementId, "
                        "nomComplet, nomUtilisateur, nomUtilisateurNormalise, motDePasseHash, "
                        "motDePasseSalt, roleId, actif, doitChangerMotDePasse, dateCreation) VALUES "
                        "(?, ?, ?, 'Gérant des scénarios', 'gerant.scenarios', 'gerant.scenarios', '-', "
                        "'-', 3, 1, 0, '2025-01-01')"),
                    {uuidGerant, entrepriseId, etablissementId});
            });
            QTextStream(stdout) << "préparé : ventes, achats, dépenses et caisse de mars 2025" << Qt::endl;
        } else if (commande == QStringLiteral("synthese") && arguments.size() >= 4) {
            // The sizes count the path and the command, so two dates make 4. Further arguments are
            // ignored.
            const SyntheseFinanciere s = tableau.recupererSynthese(jourArgument(arguments.at(2)),
                                                                   jourArgument(arguments.at(3)), &suivi);
            QTextStream(stdout) << QString::fromStdString(json(s).dump(2)) << Qt::endl;
        } else if (commande == QStringLiteral("comparaison") && arguments.size() >= 6) {
            // The current period comes first and the previous one second. The previous dates are
            // taken as typed, so the two periods need not be adjacent or of equal length.
            const ComparaisonFinanciere c = tableau.recupererComparaison(
                jourArgument(arguments.at(2)), jourArgument(arguments.at(3)), jourArgument(arguments.at(4)),
                jourArgument(arguments.at(5)), &suivi);
            ordered_json j;
            j["actuelle"] = json(c.actuelle);
            j["precedente"] = json(c.precedente);
            // Started as an object so that an empty set of variations prints as {} and not as
            // null.
            ordered_json variations = ordered_json::object();
            for (const auto& [indicateur, v] : c.variations) {
                ordered_json e;
                e["valeurActuelle"] = v.valeurActuelle;
                e["valeurPrecedente"] = v.valeurPrecedente;
                e["pourcentage"] = v.pourcentage;
                e["tendance"] = nom(v.tendance);
                e["evaluation"] = nom(v.evaluation);
                // Keyed by the indicator's name, so a second variation for the same indicator
                // would replace the first.
                variations[nom(indicateur)] = e;
            }
            j["variations"] = variations;
            j["resume"] = texteJson(c.resume);
            QTextStream(stdout) << QString::fromStdString(j.dump(2)) << Qt::endl;
        } else if (commande == QStringLiteral("serie") && arguments.size() >= 4) {
            const SerieFinanciereResultat r = tableau.recupererSerieFinanciere(
                jourArgument(arguments.at(2)), jourArgument(arguments.at(3)), &suivi);
            ordered_json j;
            j["granularite"] = nom(r.granularite);
            j["contientActivite"] = r.contientActivite();
            // Started as an array so that a series without points prints as [] and not as null.
            ordered_json points = ordered_json::array();
            // The keys are not read from the points: this date starts at the interval holding the
            // first day and walks beside them. It assumes one point per interval, in order, with
            // quiet intervals included.
            QDateTime i =
                TableauFinancierService::premierIntervalle(jourArgument(arguments.at(2)), r.granularite);
            for (const auto& p : r.points) {
                ordered_json e;
                e["cle"] = texteJson(TableauFinancierService::cleIntervalle(i, r.granularite));
                // The point's own start is printed next to the key computed from the walking date,
                // so a gap between the two shows in the output.
                e["debut"] = texteJson(DateIso::local(p.debut));
                e["chiffreAffaires"] = p.chiffreAffaires;
                e["coutDesVentes"] = p.coutDesVentes;
                e["beneficeBrut"] = p.beneficeBrut;
                e["beneficeNet"] = p.beneficeNet;
                e["achats"] = p.achats;
                e["depenses"] = p.depenses;
                e["encaissements"] = p.encaissements;
                e["decaissements"] = p.decaissements;
                points.push_back(e);
                // Advances once per point, after the key has been written; a skipped step would
                // shift the keys of all later points.
                i = TableauFinancierService::intervalleSuivant(i, r.granularite);
            }
            j["points"] = points;
            QTextStream(stdout) << QString::fromStdString(j.dump(2)) << Qt::endl;
        } else if ((commande == QStringLiteral("excel") || commande == QStringLiteral("pdf")) &&
                   arguments.size() >= 5) {
            // Only the days are kept, since the period rules compare days and not moments.
            const QDate debut = jourArgument(arguments.at(2)).date();
            const QDate fin = jourArgument(arguments.at(3)).date();
            const PlageJours plage{debut, fin};
            // The custom period is the fallback, kept when no named period has exactly these two
            // days as its ends.
            PeriodeFinanciere periode = PeriodeFinanciere::personnalisee;
            for (const PeriodeFinanciere p : periodesFinancieres) {
                // Ranges are computed for the clock's day, not the real one, so the same dates can
                // match a named period under one ZELVAN_MAINTENANT and be a custom range under
                // another. The first match wins.
                if (p != PeriodeFinanciere::personnalisee &&
                    ReglesPeriodeFinanciere::plagePeriode(p, horloge->aujourdhui()) == plage) {
                    periode = p;
                    break;
                }
            }
            // Must follow the search above, because the previous range depends on the kind of
            // period found as well as on its days.
            const PlageJours precedente = ReglesPeriodeFinanciere::periodePrecedente(periode, debut, fin);
            // Goes back from days to local midnights, the same form jourArgument gives to the
            // other commands.
            const auto minuit = [](const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::LocalTime); };
            // Called without the console follower, unlike the other commands, so SuiviConsole
            // prints no steps for an export.
            const ComparaisonFinanciere c = tableau.recupererComparaison(
                minuit(debut), minuit(fin), minuit(precedente.debut), minuit(precedente.fin));
            const SerieFinanciereResultat serie =
                tableau.recupererSerieFinanciere(minuit(debut), minuit(fin));
            // Any language other than English is treated as French.
            const bool francais = LangueActive::code() != QLatin1String("en");
            const QString libelle = ReglesPeriodeFinanciere::libelleExport(periode, plage, francais);
            const QString devise = services.core().reglages().chargerDevise();
            // Must come before partager, which writes nothing while the path is empty. The path is
            // made absolute so that the folder for the second copy is well defined.
            partage->viser(QFileInfo(arguments.at(4)).absoluteFilePath());
            if (commande == QStringLiteral("excel")) {
                auto& excel = services.documentsFinance().excel();
                const FichierTableauFinancier fichier = excel.preparer(c, devise, libelle, serie, francais);
                // The same prepared file is shared and then recorded. If sharing throws, the
                // record is not written, so the order of these two calls matters.
                excel.partager(fichier);
                excel.journaliser(fichier);
            } else {
                auto& pdf = services.documentsFinance().pdf();
                const FichierTableauFinancier fichier = pdf.preparer(c, devise, libelle, serie, francais);
                // Same order as for the workbook: prepare, share, then record.
                pdf.partager(fichier);
                pdf.journaliser(fichier);
            }
            QTextStream(stdout) << "période : " << libelle << Qt::endl;
        } else {
            // Also reached by a known command with too few arguments: "synthese 2025-03-01" makes
            // 3 where 4 are needed. The path is left out of the message.
            QTextStream(stderr) << "commande inconnue : " << arguments.mid(1).join(QLatin1Char(' '))
                                << Qt::endl;
            return 2;
        }
    } catch (const ZelvanException& e) {
        // Caught before the general handler because the program's exceptions give their text
        // through message(). Errors from dates, reads and file writes all arrive here or just
        // below and end in code 1.
        QTextStream(stderr) << commande << " : " << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        QTextStream(stderr) << commande << " : " << e.what() << Qt::endl;
        return 1;
    }
    return 0;
}
