#pragma once

#include "core/database_executor.h"
#include "finance/comparaison_financiere.h"
#include "finance/lecture_memorisee.h"
#include "finance/serie_financiere.h"
#include "finance/statistiques_financieres_service.h"
#include "finance/synthese_financiere.h"

#include <QDateTime>
#include <QHash>
#include <QString>

namespace zelvan {

class CaisseService;
class DatabaseConnection;
class DatabaseHelper;
class EnterpriseContextService;
class EtapesLecture;
class PermissionAuthorizer;
class ProduitService;
class StatistiquesFinancieresService;
class SuiviProgression;

// The financial dashboard's figures for a range of whole local days: the synthesis, its
// comparison with a previous range and the series cut into hours, days, weeks or months. It
// only reads, one statement after another on the database worker's connection, with no
// transaction around them, so a sale recorded meanwhile may be counted by one statement and
// not by the next. Cancelled sales and purchases count nowhere. Every read requires
// "finances.statistiques", "finances.benefices" and "finances.valeur_stock", in that order,
// before the first statement. A progress, when given, hears each statement (step n of N)
// and stops the read before the next one once it is cancelled.
class TableauFinancierService {
public:
    // The statements of a synthesis, of a comparison and of a series.
    static constexpr int requetesSynthese = 10;
    static constexpr int requetesComparaison = 2 * requetesSynthese;
    static constexpr int requetesSerie = 4;

    TableauFinancierService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                            PermissionAuthorizer& autorisations, StatistiquesFinancieresService& statistiques,
                            ProduitService& produits, CaisseService& caisse);

    // Only the calendar days of `debut` and `fin` count; `TableauFinancierException` when the
    // last day is before the first, before anything is read.
    SyntheseFinanciere recupererSynthese(const QDateTime& debut, const QDateTime& fin,
                                         SuiviProgression* suivi = nullptr);
    // The synthesis of [debut, fin] beside that of [debutPrecedent, finPrecedent]; both
    // ranges are checked before either is read.
    ComparaisonFinanciere recupererComparaison(const QDateTime& debut, const QDateTime& fin,
                                               const QDateTime& debutPrecedent, const QDateTime& finPrecedent,
                                               SuiviProgression* suivi = nullptr);
    // One point per hour of a single day, per day up to 31 days, per week (from Monday) up to
    // 180 days and per month beyond, every interval present.
    SerieFinanciereResultat recupererSerieFinanciere(const QDateTime& debut, const QDateTime& fin,
                                                     SuiviProgression* suivi = nullptr);

    // How `actuelle` moved from `precedente`. Moves of at most 0.000001 are stable; a neutral
    // figure is never good or bad news, an inverse one is good news when it falls.
    static VariationFinanciere variation(double actuelle, double precedente, bool inverse = false,
                                         bool neutre = false);
    // Revenue, net profit and expenses, one French sentence each, joined by line feeds.
    static QString
    construireResume(const QList<std::pair<IndicateurFinancierCompare, VariationFinanciere>>& v);
    static QString phraseVariation(const QString& sujet, const VariationFinanciere& variation,
                                   const QString& motBaisse, const QString& motHausse,
                                   const QString& motsStable);

    // The granularity of a range of `jours` calendar days.
    static GranulariteFinanciere granularitePour(qint64 jours);
    // The intervals of a series are walked on the wall clock, the date and time the shop's
    // clock shows: these take the date and time of their argument whatever its zone, and give
    // a wall-clock time held in UTC, where every hour of every day exists (a local day of 23
    // hours still has its 24 hour points, each matching the hour its rows' texts carry).
    static QDateTime premierIntervalle(const QDateTime& debut, GranulariteFinanciere granularite);
    static QDateTime intervalleSuivant(const QDateTime& intervalle, GranulariteFinanciere granularite);
    // The text the grouped statements give every row of the interval ("2025-03-15T14",
    // "2025-03-15", the Monday of the week, "2025-03").
    static QString cleIntervalle(const QDateTime& intervalle, GranulariteFinanciere granularite);

    // The six amounts one interval key sums, zero where no row gave one.
    struct ValeursSerie {
        double chiffreAffaires = 0.0;
        double coutDesVentes = 0.0;
        double achats = 0.0;
        double depenses = 0.0;
        double encaissements = 0.0;
        double decaissements = 0.0;
        bool operator==(const ValeursSerie&) const = default;
    };
    // Merges one grouped statement's rows: each amount the row carries replaces the key's,
    // cleaned; a row without a key is skipped.
    static void fusionnerSerie(const SqlRows& lignes, QHash<QString, ValeursSerie>& valeurs);

private:
    void exigerDroits();
    SyntheseFinanciere lireSynthese(const PlageFinanciere& plage, EtapesLecture& etapes);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    StatistiquesFinancieresService& m_statistiques;
    ProduitService& m_produits;
    CaisseService& m_caisse;
    // The stock's value is the same for every range: a comparison reads it twice, and the
    // page reads it again on each period while nothing in the file moved.
    LectureMemorisee<double> m_valeurStock;
};

} // namespace zelvan
