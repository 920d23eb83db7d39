// Test-only driver: shows what the assistant makes of typed questions, how it writes a
// procedure out, and checks the table of typing errors the tests read.
//
//   scenarios_assistant comprendre "<question>" ["<question>"…]
//   scenarios_assistant procedure <id> fr|en
//   scenarios_assistant fautes <fichier.tsv>
//   scenarios_assistant <dossier>/zelvan_stock.db preparer
//   scenarios_assistant <dossier>/zelvan_stock.db demander "<question>" [--droits a,b,c]
//   scenarios_assistant <dossier>/zelvan_stock.db insights [--droits a,b,c] [--tout]
//
// "comprendre" puts the questions to one conversation, in order, and prints for each one JSON
// object: the normalised text, its tokens, the decision, the procedures or the clarification
// question, and the first candidates of the ranking with their scores. "procedure" prints the
// formatted text in that language. "fautes" prints one line per row of the table and ends
// with the number of rows the normaliser does not bring to the expected text.
//
// On a database file the clock stands on 5 March 2025 at noon (or the local ISO date-time in
// ZELVAN_MAINTENANT). "preparer" writes the assistant's shop into the active context, with
// a settled receivable of 12 000 and an open one of Fatou's of the same amount, and the
// currency set to "XOF";
// "demander" asks one question as a user holding the rights listed (every right of the
// engine by default) and prints the answer as JSON: text, target, label and the lines of a
// restocking proposal. "insights" prints the insights as the analysis gives them (the first
// five, or all of them with --tout) as a JSON list.

#include "app/application_services.h"
#include "assistant/assistant_zelvan_comprehension_service.h"
#include "assistant/assistant_zelvan_normalizer.h"
#include "assistant/assistant_zelvan_proactive_service.h"
#include "assistant/assistant_zelvan_procedures_service.h"
#include "assistant/fautes_de_frappe.h"
#include "assistant/jeu_assistant.h"
#include "assistant/services_assistant.h"
#include "assistant/zelvan_ia_service.h"
#include "core/app_settings_service.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/language_notifier.h"
#include "core/langue_active.h"
#include "core/permission_authorizer.h"
#include "core/permission_refusee_exception.h"
#include "core/services_core.h"
#include "core/zelvan_exception.h"
#include "security/auth_session_notifier.h"
#include "security/services_securite.h"
#include "support/horloge_fixe.h"
#include "support/session_de_test.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>
#include <cmath>
#include <nlohmann/json.hpp>

using namespace zelvan;

namespace {

// Formatting needs no right; nobody is signed in here.
class ScenariosAssistantSansDroit : public PermissionAuthorizer {
public:
    // Both methods refuse, so a formatter that came to require a right would throw here instead of
    // quietly passing.
    bool peut(const QString&) const override { return false; }
    void exiger(const QString&) override { throw PermissionRefuseeException(); }
};

// The JSON library expects UTF-8 in its strings and throws on anything else when dumping, so text
// passes through here before it goes into an object.
std::string utf8(const QString& texte) {
    return texte.toStdString();
}

nlohmann::ordered_json listeJson(const QStringList& liste) {
    // Started as an array on purpose: a default JSON value is null, and an empty list would print
    // as null instead of [].
    auto json = nlohmann::ordered_json::array();
    for (const QString& s : liste) {
        json.push_back(utf8(s));
    }
    return json;
}

const char* nomDecision(AssistantZelvanComprehensionType type) {
    // With no default case, the compiler can warn when an enumerator is added without a name. The
    // empty text after the switch only serves a value outside the enumeration.
    switch (type) {
    case AssistantZelvanComprehensionType::aucune:
        return "aucune";
    case AssistantZelvanComprehensionType::clarification:
        return "clarification";
    case AssistantZelvanComprehensionType::procedure:
        return "procedure";
    case AssistantZelvanComprehensionType::composition:
        return "composition";
    }
    return "";
}

int comprendre(const QStringList& questions, QTextStream& sortie) {
    const AssistantZelvanNormalizer& normaliseur = AssistantZelvanNormalizer::instance();
    // Built once, outside the loop: a service made anew for each question would lose the thread of
    // the conversation, and follow-up questions could not be tried.
    AssistantZelvanComprehensionService service;
    for (const QString& question : questions) {
        const AssistantZelvanComprehension c = service.understand(question);
        nlohmann::ordered_json json;
        json["question"] = utf8(question);
        json["normalizedQuestion"] = utf8(c.normalizedQuestion);
        // The tokens are taken from the normalised text, not from the question as typed, so they
        // match the line printed just above them.
        json["tokens"] = listeJson(normaliseur.tokens(c.normalizedQuestion));
        json["expandedQuestion"] =
            c.expandedQuestion ? nlohmann::ordered_json(utf8(*c.expandedQuestion)) : nullptr;
        json["decision"] = nomDecision(c.type);
        auto procedures = nlohmann::ordered_json::array();
        for (const AssistantZelvanProcedure& p : c.procedures) {
            // A braced list of pairs that each start with a string becomes a JSON object, so this
            // appends one object with two keys.
            procedures.push_back({{"id", utf8(p.id)}, {"title", utf8(p.title)}});
        }
        json["procedures"] = procedures;
        json["clarificationQuestion"] =
            c.clarificationQuestion ? nlohmann::ordered_json(utf8(*c.clarificationQuestion)) : nullptr;
        // The ranking of the text that was examined, as the single-procedure step reads it.
        auto candidats = nlohmann::ordered_json::array();
        // The ranking and the concepts must come from the same text, the expanded one. When there
        // is none, the candidates stay an empty list and the key is still printed.
        if (c.expandedQuestion) {
            const auto classement = service.rank(*c.expandedQuestion, service.concepts(*c.expandedQuestion));
            // At most five candidates are printed: a ranking of 3 gives 3, one of 40 gives 5. The
            // type is spelled out because std::min needs both arguments to have the same one.
            for (qsizetype i = 0; i < std::min<qsizetype>(classement.size(), 5); ++i) {
                const auto& candidat = classement.at(i);
                // The score is rounded to six decimals, so that tiny floating-point differences do
                // not show when two outputs are compared: 0.12345678 becomes 123456.78, then
                // 123457, then 0.123457.
                candidats.push_back({{"id", utf8(candidat.procedure->id)},
                                     {"title", utf8(candidat.procedure->title)},
                                     {"score", std::round(candidat.score * 1e6) / 1e6},
                                     {"matchedTokens", listeJson(candidat.matchedTokens)}});
            }
        }
        json["candidates"] = candidats;
        // The objects follow one another with no enclosing array, so a reader has to parse them
        // one at a time.
        sortie << QString::fromStdString(json.dump(2)) << '\n';
    }
    return 0;
}

// Returns 0 once the text is printed and 2 for an unknown language or id. The language is checked
// first, so a wrong one is reported even when the id is wrong too.
int procedure(const QString& id, const QString& langue, QTextStream& sortie, QTextStream& erreurs) {
    if (langue != QLatin1String("fr") && langue != QLatin1String("en")) {
        erreurs << "langue inconnue : " << langue << " (fr ou en)\n";
        return 2;
    }
    for (const AssistantZelvanProcedure& p : assistantZelvanProcedures()) {
        if (p.id == id) {
            LanguageNotifier notifier;
            notifier.setValue(langue);
            // LangueActive is given a pointer to the local notifier, so the language is set before
            // it is installed and the pointer is taken back below, before the notifier is
            // destroyed. The formatting has to happen between the two calls. A return added in
            // between would leave a dangling pointer.
            LangueActive::installer(&notifier);
            const ScenariosAssistantSansDroit autorisations;
            sortie << AssistantZelvanProceduresService(autorisations).formater(p) << '\n';
            LangueActive::installer(nullptr);
            return 0;
        }
    }
    erreurs << "procédure inconnue : " << id << '\n';
    return 2;
}

// Returns 0 when every row matches, 1 when at least one does not and 2 when the table cannot be
// read. A table that yields no rows is not an error: it prints "0 écart" and returns 0.
int fautes(const QString& chemin, QTextStream& sortie, QTextStream& erreurs) {
    const auto rangs = test::lireFautesDeFrappe(chemin);
    if (!rangs) {
        erreurs << "fichier illisible : " << chemin << '\n';
        return 2;
    }
    int ecarts = 0;
    for (const test::FauteDeFrappe& rang : *rangs) {
        const QString obtenu = AssistantZelvanNormalizer::instance().normalize(rang.saisie);
        // A row without exactly three fields counts as a difference even if its text happens to
        // match, so a damaged table cannot pass unnoticed.
        const bool juste = rang.champs == 3 && obtenu == rang.attendu;
        if (!juste) {
            ++ecarts;
        }
        // The two labels are padded to the same seven characters, so the row numbers line up.
        sortie << (juste ? "ok     " : "ÉCART  ") << "ligne " << rang.ligne << " « " << rang.saisie
               << " » → « " << obtenu << " »";
        if (!juste) {
            sortie << " attendu « " << rang.attendu << " »";
        }
        sortie << '\n';
    }
    // French keeps the singular for zero and one: "0 écart", "1 écart", "2 écarts".
    sortie << ecarts << (ecarts > 1 ? " écarts" : " écart") << '\n';
    return ecarts == 0 ? 0 : 1;
}

// Serves twice: as the rights of the session that sets the currency in "preparer", and as the
// default for the other commands when --droits is absent. Changing the list therefore changes what
// a plain "demander" or "insights" may show.
const QStringList droitsAdministrateur{QStringLiteral("ventes.voir"),
                                       QStringLiteral("produits.voir"),
                                       QStringLiteral("clients.voir"),
                                       QStringLiteral("fournisseurs.voir"),
                                       QStringLiteral("achats.voir"),
                                       QStringLiteral("dettes_fournisseurs.voir"),
                                       QStringLiteral("inventaires.voir"),
                                       QStringLiteral("recus_caisse.voir_montants"),
                                       QStringLiteral("finances.benefices"),
                                       QStringLiteral("finances.statistiques"),
                                       QStringLiteral("finances.valeur_stock"),
                                       QStringLiteral("ia.financiere"),
                                       QStringLiteral("commandes_fournisseurs.creer"),
                                       QStringLiteral("parametres.modifier")};

// An unset or empty variable gives the fixed date of the test shop. An unreadable one is reported
// on stderr and then gives that same date, so the run goes on. A text without an offset, such as
// 2025-03-05T08:30:00, is read as local time.
QDateTime maintenantScenario() {
    const QByteArray texte = qgetenv("ZELVAN_MAINTENANT");
    if (!texte.isEmpty()) {
        const QDateTime lu = QDateTime::fromString(QString::fromLatin1(texte), Qt::ISODate);
        if (lu.isValid()) {
            return lu;
        }
        QTextStream(stderr) << "ZELVAN_MAINTENANT illisible : " << texte << Qt::endl;
    }
    return test::JeuAssistant::maintenant();
}

// An absent text becomes null rather than a missing key, so the printed objects keep the same
// keys, and an empty text stays distinct from an absent one.
nlohmann::ordered_json optionnel(const std::optional<QString>& texte) {
    return texte ? nlohmann::ordered_json(utf8(*texte)) : nlohmann::ordered_json(nullptr);
}

// Builds the program's services on the folder of the file and runs one command; the path has
// already been removed, so the command is at index 0. "preparer" writes and returns early, while
// the other commands go on to sign in with the chosen rights. Returns 0 on success, 1 when a
// ZelvanException stops the command and 2 when none matches.
int surBase(const QString& chemin, const QStringList& arguments, QTextStream& sortie, QTextStream& erreurs) {
    auto horloge = std::make_shared<test::HorlogeFixe>(maintenantScenario());
    ApplicationServices::Options options;
    options.emplacement.applicationSupportFolder = QFileInfo(chemin).absolutePath();
    options.emplacement.defaultFolder = options.emplacement.applicationSupportFolder;
    options.emplacement.appData = std::optional<QString>{};
    // The clock goes in with the options, before the services exist, so that they are built on the
    // scenario's date and not on the real one.
    options.horloge = horloge;
    ApplicationServices services(std::move(options));
    auto& db = *services.database().database();
    const QString commande = arguments.value(0);
    try {
        const auto [entrepriseId, etablissementId] = services.core().contexte().exigerIdsAvecExecutor(db);
        if (commande == QLatin1String("preparer")) {
            // The shop, the extra customer and both receivables are written through one
            // transaction, so that a failure halfway does not leave part of a shop behind.
            db.transaction([&](DatabaseExecutor& txn) {
                const test::JeuAssistant jeu = test::JeuAssistant::semer(txn, entrepriseId, etablissementId);
                // The walk through the alerts: a settled receivable, older and first written,
                // of the same amount as the largest open one, whose customer alone may be named.
                const auto creance = [&](qint64 clientId, const char* statut, const char* creation) {
                    // The status doubles as the end of both references: "SOLDEE" gives
                    // VTE-VISITE-SOLDEE and CRE-VISITE-SOLDEE. A further receivable with a status
                    // already used would repeat them.
                    const QString suffixe = QLatin1String(statut);
                    // The sale is written first because the receivable needs its id. Its figures
                    // agree with one another: 12000 less a cost of 0 leaves a profit of 12000, and
                    // one article is stored as 2 in nombreArticlesX2.
                    const qint64 venteId = txn.rawInsert(
                        QStringLiteral(
                            "INSERT INTO ventes_groupes (dateVente, montantTotal, coutTotal, benefice, "
                            "nombreArticles, nombreArticlesX2, clientId, modePaiement, reference, statut, "
                            "entrepriseId, etablissementId) "
                            "VALUES (?, 12000, 0, 12000, 1, 2, ?, 'CREDIT', ?, 'VALIDE', ?, ?)"),
                        {QLatin1String(creation), clientId, QStringLiteral("VTE-VISITE-") + suffixe,
                         entrepriseId, etablissementId});
                    // The settled receivable also gets nothing paid and 12000 left to pay, so only
                    // statut tells it from the open one. A query that looks at resteDu alone would
                    // pick up both.
                    txn.rawInsert(
                        QStringLiteral(
                            "INSERT INTO creances_clients (reference, venteGroupeId, clientId, "
                            "montantInitial, montantPaye, resteDu, statut, dateCreation, entrepriseId, "
                            "etablissementId) VALUES (?, ?, ?, 12000, 0, 12000, ?, ?, ?, ?)"),
                        {QStringLiteral("CRE-VISITE-") + suffixe, venteId, clientId, suffixe,
                         QLatin1String(creation), entrepriseId, etablissementId});
                };
                creance(jeu.binta, "SOLDEE", "2024-11-02T10:00:00.000000");
                const qint64 fatou = txn.rawInsert(
                    QStringLiteral(
                        "INSERT INTO clients (nom, entrepriseId, etablissementId) VALUES ('Fatou', ?, ?)"),
                    {entrepriseId, etablissementId});
                // On 5 March 2025 this receivable is 23 days old, 18 days to the end of February
                // and 5 in March, against 123 days for the settled one.
                creance(fatou, "OUVERTE", "2025-02-10T10:00:00.000000");
            });
            // The currency is a setting only an administrator may change.
            services.securite().session().setValue(
                test::sessionDeTest(entrepriseId, {etablissementId}, droitsAdministrateur));
            // Goes through the settings service rather than SQL, so it needs the session set just
            // above; it runs after the transaction has ended.
            services.core().reglages().enregistrerDevise(QStringLiteral("XOF"));
            sortie << "préparé : la boutique de l’assistant, mars 2025, en XOF\n";
            return 0;
        }
        QStringList droits = droitsAdministrateur;
        const qsizetype option = arguments.indexOf(QStringLiteral("--droits"));
        // indexOf gives -1 when the option is absent, and index 0 holds the command, so a real
        // option is above 0. With nothing after --droits, value() returns an empty text and the
        // split an empty list: the user then has no right at all. Empty parts are dropped, so
        // "a,,b" gives two rights.
        if (option > 0) {
            droits = arguments.value(option + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
        // The session has to be in place before the assistant is asked anything, so that its
        // answers are made under these rights.
        services.securite().session().setValue(test::sessionDeTest(entrepriseId, {etablissementId}, droits));
        if (commande == QLatin1String("insights")) {
            const auto liste = services.assistant().nouveauxInsights()->analyser(
                arguments.contains(QStringLiteral("--tout")));
            auto json = nlohmann::ordered_json::array();
            // Indexed by the numeric value of the severity, so the order must follow the
            // enumeration, and a new enumerator needs its entry here.
            static const char* severites[] = {"info", "attention", "urgent"};
            for (const AssistantZelvanInsight& i : liste) {
                json.push_back({{"id", utf8(i.id)},
                                {"severite", severites[static_cast<int>(i.severite)]},
                                {"priorite", i.priorite},
                                {"titre", utf8(i.titre)},
                                {"message", utf8(i.message)},
                                {"detail", utf8(i.detail)},
                                {"cible", optionnel(i.cible)},
                                {"action", optionnel(i.action)}});
            }
            sortie << QString::fromStdString(json.dump(2)) << '\n';
            return 0;
        }
        // The question must come right after the command, with --droits behind it. Without a
        // question, the command falls through to the error at the end.
        if (commande == QLatin1String("demander") && arguments.size() >= 2) {
            // A fresh conversation for each run: unlike "comprendre", nothing carries over from an
            // earlier question.
            const auto moteur = services.assistant().nouvelleConversation();
            const AssistantZelvanResponse r = moteur->analyserQuestion(arguments.at(1));
            nlohmann::ordered_json json;
            json["question"] = utf8(arguments.at(1));
            json["texte"] = utf8(r.texte);
            json["cible"] = optionnel(r.cible);
            json["libelleCible"] = optionnel(r.libelleCible);
            // Only some answers carry a restocking proposal; the others print null under the same
            // key. Both the supplier of a line and the one common to all lines may be absent, and
            // each is then written as null.
            if (r.preparation) {
                auto lignes = nlohmann::ordered_json::array();
                for (const auto& l : r.preparation->lignes) {
                    lignes.push_back(
                        {{"produitId", l.produitId},
                         {"nom", utf8(l.produitNom)},
                         {"quantite", l.quantiteSuggeree},
                         {"prixAchat", l.prixAchat},
                         {"fournisseurId", l.fournisseurId ? nlohmann::ordered_json(*l.fournisseurId)
                                                           : nlohmann::ordered_json(nullptr)}});
                }
                const auto commun = r.preparation->fournisseurCommunId();
                json["preparation"] = {{"lignes", lignes},
                                       {"fournisseurCommunId", commun ? nlohmann::ordered_json(*commun)
                                                                      : nlohmann::ordered_json(nullptr)}};
            } else {
                json["preparation"] = nullptr;
            }
            // Printed only once the whole object is built, so an exception on the way leaves no
            // half-written JSON on stdout, just the message on stderr.
            sortie << QString::fromStdString(json.dump(2)) << '\n';
            return 0;
        }
    } catch (const ZelvanException& e) {
        erreurs << commande << " : " << e.message() << '\n';
        return 1;
    }
    erreurs << "commande inconnue : " << arguments.join(QLatin1Char(' ')) << '\n';
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // One stream for each output, made here and passed down: a second buffered stream on stdout
    // could write its text out of order. The lines end without a flush, so the text may appear
    // only when the streams are destroyed.
    QTextStream sortie(stdout);
    QTextStream erreurs(stderr);
    const QStringList arguments = application.arguments().mid(1);
    // value() gives an empty text when there are no arguments, which matches no command and leads
    // to the usage text.
    const QString commande = arguments.value(0);
    if (commande == QLatin1String("comprendre") && arguments.size() >= 2) {
        return comprendre(arguments.mid(1), sortie);
    }
    if (commande == QLatin1String("procedure") && arguments.size() == 3) {
        return procedure(arguments.at(1), arguments.at(2), sortie, erreurs);
    }
    if (commande == QLatin1String("fautes") && arguments.size() == 2) {
        return fautes(arguments.at(1), sortie, erreurs);
    }
    // Tried after the command words. Only the file name is compared here; surBase() takes the
    // folder from the path and gets the remaining arguments, starting with the command.
    if (QFileInfo(commande).fileName() == DatabaseHelper::nomFichier() && arguments.size() >= 2) {
        return surBase(commande, arguments.mid(1), sortie, erreurs);
    }
    erreurs
        << "usage : scenarios_assistant comprendre \"<question>\"…\n"
           "        scenarios_assistant procedure <id> fr|en\n"
           "        scenarios_assistant fautes <fichier.tsv>\n"
           "        scenarios_assistant <dossier>/zelvan_stock.db preparer\n"
           "        scenarios_assistant <dossier>/zelvan_stock.db demander \"<question>\" [--droits a,b,c]\n"
           "        scenarios_assistant <dossier>/zelvan_stock.db insights [--droits a,b,c] [--tout]\n";
    return 2;
}
