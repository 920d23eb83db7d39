// Test-only driver: the periodic report and the statistics of a database file through the
// program's services, with the clock set on a fixed moment (5 March 2025 at noon, or the local
// ISO date-time in ZELVAN_MAINTENANT) and a user holding the statistics right, so that the
// figures can be set against what the sqlite3 shell reads from the same file.
//
//   scenarios_rapports <dossier>/zelvan_stock.db preparer
//   scenarios_rapports <dossier>/zelvan_stock.db rapport "Ce mois" [année]
//   scenarios_rapports <dossier>/zelvan_stock.db statistiques aujourdhui|semaine|mois|annee
//   scenarios_rapports <dossier>/zelvan_stock.db pdf "Ce mois" <fichier>
//   scenarios_rapports <dossier>/zelvan_stock.db excel "Ce mois" <fichier>
//
// The two exports write the report's file where asked and its audit entry, as the reports
// page does once the user saved it ("Cette année" is the clock's year).
//
// The figures are printed on the standard output as JSON, the steps of a read on the error
// output ("étape 3/8").

#include "app/application_services.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/horloge.h"
#include "core/services_core.h"
#include "core/suivi_progression.h"
#include "core/zelvan_exception.h"
#include "platform/document_share_service.h"
#include "reports/jeu_rapports.h"
#include "reports/periode_helper.h"
#include "reports/rapport_excel_service.h"
#include "reports/rapport_pdf_service.h"
#include "reports/rapport_service.h"
#include "reports/services_documents_rapports.h"
#include "reports/services_rapports.h"
#include "reports/statistiques_service.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>
#include <map>
#include <nlohmann/json.hpp>

using namespace zelvan;
using nlohmann::ordered_json;

namespace {

// Reports the steps on the error output so that the standard output holds nothing but the result
// and can be parsed as JSON. It never asks for cancellation, so a read goes on to its end.
class SuiviConsole : public SuiviProgression {
public:
    void etape(int numero, int total) override {
        QTextStream(stderr) << QStringLiteral("étape %1/%2").arg(numero).arg(total) << Qt::endl;
    }
    bool annule() const override { return false; }
};

// Saves every document handed to it at one path, as the save dialog would.
class EnregistrementFichier : public DocumentShareService {
public:
    // Must be set before each export, because partager reads it when the document arrives; main
    // fills it just before calling the PDF or Excel service.
    QString chemin;
    std::optional<QString> partager(const DocumentPartage& document) override {
        QFile f(chemin);
        // Opening for writing empties a file already present at this path. A write that takes
        // fewer bytes than the document holds counts as a failure, like a file that cannot be
        // opened; the exception ends in main's handler with exit code 1.
        if (!f.open(QIODevice::WriteOnly) || f.write(document.octets) != document.octets.size()) {
            throw std::runtime_error("écriture impossible : " + chemin.toStdString());
        }
        QTextStream(stderr) << "enregistré : " << chemin << " (proposé sous " << document.nomFichier << ")"
                            << Qt::endl;
        // Returning a path stands for a user who confirmed the save dialog. The name proposed by
        // the service is only shown on the error output; the file goes to `chemin`.
        return chemin;
    }
    // Does nothing, so an export never opens a file manager during a test.
    void ouvrirDossier(const QString&) override {}
};

// Converts to UTF-8, the encoding nlohmann::json requires: dump throws by default on a string that
// is not valid UTF-8.
std::string texteJson(const QString& texte) {
    return texte.toStdString();
}

// Picks the moment at which the whole run takes place. A value such as 2025-03-05T12:00:00, with
// no zone, is read as local time. An unreadable value is reported on the error output and the
// default moment is used, so a typing mistake changes the figures without stopping the run.
QDateTime maintenantScenario() {
    const QByteArray texte = qgetenv("ZELVAN_MAINTENANT");
    if (!texte.isEmpty()) {
        const QDateTime lu = QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate);
        if (lu.isValid())
            return lu;
        QTextStream(stderr) << "ZELVAN_MAINTENANT illisible : " << texte << Qt::endl;
    }
    return test::JeuRapports::maintenant();
}

} // namespace

int main(int argc, char** argv) {
    // The PDF's fonts need a GUI application; no window opens, offscreen is enough.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before the QGuiApplication is built, as the platform plugin is chosen
        // there. A value already present in the environment is respected.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments().mid(1);
    // The services are given a folder, not a file, and find the database in it by its usual name.
    // A path ending in another name is therefore refused, as the figures would come from a
    // different file than the one asked for.
    if (arguments.size() < 2 || QFileInfo(arguments.first()).fileName() != DatabaseHelper::nomFichier()) {
        QTextStream(stderr) << "usage: scenarios_rapports <dossier>/" << DatabaseHelper::nomFichier()
                            << " preparer | rapport <libellé> [année] | statistiques "
                               "aujourdhui|semaine|mois|annee | pdf|excel <libellé> <fichier>"
                            << Qt::endl;
        return 2;
    }
    // One fixed clock is shared by the services and by this function, so the periods computed here
    // and the dates used by the services rest on the same moment.
    auto horloge = std::make_shared<test::HorlogeFixe>(maintenantScenario());
    ApplicationServices::Options options;
    // absolutePath drops the file name: `/tmp/essai/zelvan_stock.db` gives `/tmp/essai`. The
    // default folder is the same, so the services work on the folder of the given file.
    options.emplacement.applicationSupportFolder = QFileInfo(arguments.first()).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    options.horloge = horloge;
    // Kept here as well as in the options: options are moved into the services, but this pointer
    // still reaches the same object to set its path before an export.
    auto enregistrement = std::make_shared<EnregistrementFichier>();
    options.partageDocuments = enregistrement;
    ApplicationServices services(std::move(options));
    auto& db = *services.database().database();
    const QString commande = arguments.at(1);
    try {
        // The ids are read from the database itself, so the session and the seeded rows belong to
        // the enterprise that the file contains.
        const auto [entrepriseId, etablissementId] = services.core().contexte().exigerIdsAvecExecutor(db);
        // Opens a session with just three rights: seeing the statistics, seeing the reports and
        // exporting them. No user id is given.
        services.securite().session().setValue(
            test::sessionDeTest(entrepriseId, {etablissementId},
                                {QStringLiteral("finances.statistiques"), QStringLiteral("rapports.voir"),
                                 QStringLiteral("rapports.exporter")}));
        SuiviConsole suivi;
        if (commande == QStringLiteral("preparer")) {
            // The sample data is seeded in one transaction, so a failure part way leaves the file
            // as it was. The data is set in March 2025, which is why the default clock stands in
            // that month.
            db.transaction(
                [&](DatabaseExecutor& txn) { test::JeuRapports::semer(txn, entrepriseId, etablissementId); });
            QTextStream(stdout) << "préparé : ventes et achats de mars 2025" << Qt::endl;
        } else if (commande == QStringLiteral("rapport") && arguments.size() >= 3) {
            // Without a year the fixed clock's year is used, not the computer's. A year that is
            // not a number becomes 0 through toInt.
            const int annee = arguments.size() >= 4 ? arguments.at(3).toInt() : horloge->aujourdhui().year();
            // Turns the label and the year into the two bounds of the period, relative to the
            // fixed clock. The label must be typed as PeriodeHelper expects it, such as "Ce mois"
            // in quotes, since it is passed on unchanged.
            const PeriodeRapport p = PeriodeHelper::obtenirPeriode(arguments.at(2), annee, *horloge);
            const Rapport r = services.rapports().rapports().genererRapport(p.debut, p.fin, &suivi);
            // ordered_json keeps the keys in the order they are added, where the default type
            // sorts them by name; two outputs can then be compared line by line.
            ordered_json j;
            j["debut"] = texteJson(DateIso::local(p.debut));
            j["fin"] = texteJson(DateIso::local(p.fin));
            j["nombreAchats"] = r.nombreAchats;
            j["nombreVentes"] = r.nombreVentes;
            j["nombreProduits"] = r.nombreProduits;
            j["nombreStockFaible"] = r.nombreStockFaible;
            j["montantAchats"] = r.montantAchats;
            j["chiffreAffaires"] = r.chiffreAffaires;
            j["benefice"] = r.benefice;
            j["valeurStock"] = r.valeurStock;
            QTextStream(stdout) << QString::fromStdString(j.dump(2)) << Qt::endl;
        } else if ((commande == QStringLiteral("pdf") || commande == QStringLiteral("excel")) &&
                   arguments.size() >= 4) {
            const QString periode = arguments.at(2);
            const int annee = horloge->aujourdhui().year();
            const PeriodeRapport p = PeriodeHelper::obtenirPeriode(periode, annee, *horloge);
            // The exports use the same report calculation as the `rapport` command, so the figures
            // in the file can be compared with its JSON for the same label and the current year.
            const Rapport r = services.rapports().rapports().genererRapport(p.debut, p.fin, &suivi);
            // Only this label receives the year: with the clock in 2025, "Cette année" becomes
            // "Cette année 2025" while "Ce mois" stays as typed. The period itself was computed
            // from the label without the year.
            const QString libelle = periode == QStringLiteral("Cette année")
                                        ? periode + QLatin1Char(' ') + QString::number(annee)
                                        : periode;
            // The export service calls partager during its run, so the destination must be known
            // before the call below.
            enregistrement->chemin = arguments.at(3);
            if (commande == QStringLiteral("pdf")) {
                services.documentsRapports().pdf().exporterRapport(horloge->maintenant(), libelle, r, true);
            } else {
                services.documentsRapports().excel().exporterRapport(horloge->maintenant(), libelle, r, true);
            }
            // Prints the name the program would propose, not the path written. The clock does not
            // move and the same last argument is passed, so a second call gives the name for the
            // same moment as the export.
            QTextStream(stdout) << (commande == QStringLiteral("pdf")
                                        ? RapportPdfService::nomFichier(horloge->maintenant(), true)
                                        : RapportExcelService::nomFichier(horloge->maintenant(), true))
                                << Qt::endl;
        } else if (commande == QStringLiteral("statistiques") && arguments.size() >= 3) {
            // Ties the unaccented words of the command line to the periods of the statistics; a
            // word missing from the table is refused with exit code 2 before anything is read.
            const std::map<QString, PeriodeStatistiques> periodes{
                {QStringLiteral("aujourdhui"), PeriodeStatistiques::aujourdHui},
                {QStringLiteral("semaine"), PeriodeStatistiques::semaine},
                {QStringLiteral("mois"), PeriodeStatistiques::mois},
                {QStringLiteral("annee"), PeriodeStatistiques::annee}};
            const auto periode = periodes.find(arguments.at(2));
            if (periode == periodes.end()) {
                QTextStream(stderr) << "période inconnue : " << arguments.at(2) << Qt::endl;
                return 2;
            }
            auto& statistiques = services.rapports().statistiques();
            // The date range is worked out first and passed on together with the period, so the
            // bounds printed below are exactly those the figures were loaded for.
            const PlageStatistiques plage = statistiques.plage(periode->second);
            const StatistiquesData d = statistiques.charger(plage, periode->second, &suivi);
            ordered_json j;
            j["debut"] = texteJson(DateIso::local(plage.debut));
            j["fin"] = texteJson(DateIso::local(plage.fin));
            j["chiffreAffaires"] = d.chiffreAffaires;
            j["beneficeBrut"] = d.beneficeBrut;
            j["depensesAchats"] = d.depensesAchats;
            j["panierMoyen"] = d.panierMoyen;
            j["valeurStockAchat"] = d.valeurStockAchat;
            j["valeurStockVente"] = d.valeurStockVente;
            j["margeMoyenne"] = d.margeMoyenne;
            j["nombreVentes"] = d.nombreVentes;
            j["quantiteVendue"] = d.quantiteVendue;
            j["nombreRuptures"] = d.nombreRuptures;
            j["nombreStockFaible"] = d.nombreStockFaible;
            j["seuilStockFaible"] = d.seuilStockFaible;
            ordered_json variations = ordered_json::object();
            // A variation without a value is written as null rather than 0, so a reader can tell
            // "no comparison available" from "no change".
            for (const auto& [cle, v] : d.variations)
                variations[cle.toStdString()] = v.valeur ? ordered_json(*v.valeur) : ordered_json(nullptr);
            j["variations"] = variations;
            QTextStream(stdout) << QString::fromStdString(j.dump(2)) << Qt::endl;
        } else {
            // Also reached when a known command lacks an argument, such as `rapport` without its
            // label or `pdf` without a file, because the number of arguments is part of each
            // condition above.
            QTextStream(stderr) << "commande inconnue : " << arguments.mid(1).join(QLatin1Char(' '))
                                << Qt::endl;
            return 2;
        }
    } catch (const ZelvanException& e) {
        // Errors go to the error output and leave the standard output free of anything but
        // results. Exit code 1 means that the operation failed, 2 that the command line was not
        // understood.
        QTextStream(stderr) << commande << " : " << e.message() << Qt::endl;
        return 1;
    } catch (const std::exception& e) {
        // Takes the failures that are not the program's own, among them the runtime_error thrown
        // by partager when the export cannot be written.
        QTextStream(stderr) << commande << " : " << e.what() << Qt::endl;
        return 1;
    }
    return 0;
}
