#pragma once

#include "assistant/assistant_zelvan_comprehension_service.h"
#include "purchase_documents/assistant_zelvan_preparation_reapprovisionnement.h"
#include "reports/periode_statistiques.h"
#include "reports/plage_statistiques.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvan {

class AssistantZelvanProceduresService;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class Horloge;
class PermissionAuthorizer;
class StatistiquesService;
struct AssistantZelvanProcedure;
struct StatistiquesData;
struct StatistiqueProduit;
struct StatistiquePartenaire;

// One answer of the assistant: its text, and the page it offers to open (a target of
// `ZelvanIaService::peutNaviguerVers` with the button's label), and for the restocking answer
// the order it offers to prepare.
struct AssistantZelvanResponse {
    QString texte;
    std::optional<QString> cible;
    std::optional<QString> libelleCible;
    std::optional<AssistantZelvanPreparationReapprovisionnement> preparation;
};

// What a question asks, as the routing reads it.
enum class AssistantZelvanIntent {
    meilleureJournee,
    produitsPlusStockes,
    plusGrosseCreance,
    creancesClients,
    dettesFournisseurs,
    caisse,
    inventaire,
    clients,
    clientsInactifs,
    marge,
    recommandationsAchat,
    achats,
    meilleursProduits,
    resume,
    chiffreAffaires,
    ventes,
    benefice,
    produitsPeuVendus,
    stockRupture,
    stockFaible,
    valeurStock,
    meilleurClient,
    meilleurFournisseur,
    conseils,
    aide,
    inconnue,
};

// The first classification of a question, which still chooses the text answers and the
// default period.
enum class ZelvanIaIntent {
    resume,
    chiffreAffaires,
    ventes,
    benefice,
    depenses,
    meilleursProduits,
    produitsPeuVendus,
    ruptures,
    stocksFaibles,
    valeurStock,
    meilleurClient,
    meilleurFournisseur,
    conseils,
    recommandationsAchat,
    aide,
    inconnue,
};

// One piece of advice; the higher the priority, the earlier it is shown.
struct ConseilZelvanIa {
    QString texte;
    int priorite = 0;
};

// The synchronisation figures the assistant tells, read through the synchronisation facade by
// whoever builds the service (the assistant never reads the synchronisation tables). Each
// one may throw; the answer is then the failure text.
struct LecteursSynchronisationAssistant {
    // "Local", "Hybride" or "En ligne".
    std::function<QString()> libelleMode;
    std::function<qint64()> enAttente;
    std::function<qint64()> conflits;
};

// The question engine: turns one typed question into one answer, from the procedure
// catalogue, keyword tests on the question and read-only queries of the active enterprise
// and establishment. Every answer is one synchronous call that reads the database: a page
// runs it on the database worker. It checks the signed-in user's right before any read.
// One instance per conversation: it holds the conversation's comprehension context.
class ZelvanIaService {
public:
    struct Collaborateurs {
        DatabaseHelper& database;
        EnterpriseContextService& contexte;
        PermissionAuthorizer& autorisations;
        StatistiquesService& statistiques;
        AssistantZelvanProceduresService& procedures;
        Horloge& horloge;
        std::function<QString()> devise;
        LecteursSynchronisationAssistant synchronisation;
    };

    explicit ZelvanIaService(Collaborateurs collaborateurs);

    AssistantZelvanResponse analyserQuestion(const QString& question);

    AssistantZelvanIntent identifierIntention(const QString& question) const;
    bool peutNaviguerVers(const QString& cible) const;
    QStringList suggestionsRapides() const;
    bool peutPreparerCommandeFournisseur() const;
    void reinitialiserContexteConversationnel();

    // Ranked advice for the statistics of a period, highest priority first.
    QList<ConseilZelvanIa> genererConseils(const StatistiquesData& statistiques);
    // The statistics an answer of this intent reads.
    static unsigned sectionsLues(ZelvanIaIntent intention);
    // What to order for about 14 days of sales, from the rate of the last 30 days.
    AssistantZelvanPreparationReapprovisionnement preparerReapprovisionnement();

    // The engine's own folding of a question: lower case, no accent, no punctuation, single
    // blanks.
    static QString normaliser(const QString& texte);
    // The first classification of a normalised text.
    static ZelvanIaIntent intention(const QString& normalise);
    // The range a question speaks of, on the clock's day.
    PlageStatistiques plageQuestion(const QString& question) const;
    // The navigation target of the intent and its button's label, none for some intents.
    static std::optional<QString> navigationPour(AssistantZelvanIntent intent);
    static std::optional<QString> libelleNavigation(const std::optional<QString>& cible);
    // One decimal, a decimal comma and " %"; "0 %" for a value that is not finite.
    static QString pourcentage(double valeur);

    static QString texteRefus();
    static QString texteEchec();

private:
    struct ContexteQuestion {
        ZelvanIaIntent intention = ZelvanIaIntent::inconnue;
        PeriodeStatistiques periode = PeriodeStatistiques::mois;
        std::optional<QDate> debut;
        std::optional<QDate> fin;
        QString libellePeriode;
    };

    // Whether the question is one of `suggestionsRapides`, as sent by a chip.
    static bool estSuggestion(const QString& question);
    // The routing after the procedures: synchronisation, then the intents.
    AssistantZelvanResponse analyserDonnees(const QString& travail);
    ContexteQuestion comprendre(const QString& question) const;
    PlageStatistiques plage(const ContexteQuestion& contexte) const;
    AssistantZelvanResponse reponseProcedure(const AssistantZelvanProcedure& procedure) const;
    AssistantZelvanResponse reponseProcedures(const QList<AssistantZelvanProcedure>& procedures) const;
    std::optional<AssistantZelvanResponse> reponseSynchronisation(const QString& normalise);
    AssistantZelvanResponse reponseIntention(AssistantZelvanIntent intent, const QString& question);
    QString permissionPour(AssistantZelvanIntent intent) const;
    bool estAutorise(AssistantZelvanIntent intent) const;

    AssistantZelvanResponse reponseSql(AssistantZelvanIntent intent, const QString& question);
    static AssistantZelvanResponse aucune(AssistantZelvanIntent intent);
    QString repondreTexte(const QString& question);
    QString texteDonnees(const ContexteQuestion& contexte);
    QString resume(const StatistiquesData& s, const QString& periode, const QString& devise,
                   const QList<ConseilZelvanIa>& conseils) const;
    static QString texteConseils(const QList<ConseilZelvanIa>& conseils);
    static QString listeStock(const QList<StatistiqueProduit>& produits, bool rupture);
    static QString listeProduits(const QList<StatistiqueProduit>& produits, const QString& periode,
                                 const QString& devise);
    static QString peuVendus(const QList<StatistiqueProduit>& produits);
    static QString meilleurPartenaire(const QList<StatistiquePartenaire>& partenaires, bool client,
                                      const QString& devise);
    QString reponseStockOperationnelle(bool rupture);
    static QString recommandations(const AssistantZelvanPreparationReapprovisionnement& proposition);
    QList<ConseilZelvanIa> conseilsStockOperationnels();
    // The context's two ids, resolved on `db`.
    std::pair<qint64, qint64> ids(DatabaseExecutor& db) const;

    Collaborateurs m_c;
    AssistantZelvanComprehensionService m_comprehension;
};

} // namespace zelvan
