#pragma once

#include "reports/periode_statistiques.h"
#include "reports/plage_statistiques.h"
#include "reports/statistiques_data.h"
#include "reports/statistiques_produit_data.h"

#include <QDateTime>
#include <QVariantList>
#include <optional>

namespace zelvan {

class AppSettingsService;
class DatabaseConnection;
class DatabaseExecutor;
class DatabaseHelper;
class EnterpriseContextService;
class EtapesLecture;
class Horloge;
class PermissionAuthorizer;
class SuiviProgression;
struct Produit;

// The parts of the figures a reader needs: the page reads them all, a short answer only its
// own, so that a question on the month's profit does not rank every product of the catalogue.
enum SectionStatistiques : unsigned {
    sectionResume = 1u << 0,            // the range's totals, the previous range's, their changes
    sectionValeurStock = 1u << 1,       // the stock's values, the counts of empty and low shelves
    sectionEvolution = 1u << 2,         // the buckets of the chart
    sectionMeilleursProduits = 1u << 3, // the twenty best sold
    sectionProduitsPeuVendus = 1u << 4, // the twenty least sold
    sectionRuptures = 1u << 5,          // the products with nothing left
    sectionStockFaible = 1u << 6,       // the products at or under the threshold
    sectionCategories = 1u << 7,        // sales, profits and stock per category
    sectionPartenaires = 1u << 8,       // the best customers and the main suppliers
    toutesSectionsStatistiques = ~0u,
};

// The figures of the statistics page and of one product's statistics, for a range of the
// active enterprise and establishment. It only reads, one statement after another on the
// connection (no transaction spans a load), and leaves out the sales and purchases that were
// cancelled. Every date bound is compared with the rows' date texts as a range, so that the
// context-and-date indexes serve it.
class StatistiquesService {
public:
    // The statements of `charger` and of `chargerStatistiquesProduit`, the steps a
    // progress follows.
    static constexpr int requetesCharger = 15;
    static constexpr int requetesProduit = 4;

    StatistiquesService(DatabaseHelper& databaseHelper, EnterpriseContextService& contexte,
                        PermissionAuthorizer& permissionAuthorizer, AppSettingsService& reglages,
                        Horloge& horloge);

    // The range of a period on the clock's day; `personnalisee` takes the calendar days of
    // `debut` and `fin`, both whole (an argument error without them).
    PlageStatistiques plage(PeriodeStatistiques periode, const std::optional<QDateTime>& debut = std::nullopt,
                            const std::optional<QDateTime>& fin = std::nullopt) const;
    // The range of the same length that ends where `plage` begins, counted in calendar days
    // when both bounds fall at the same time of day.
    static PlageStatistiques precedente(const PlageStatistiques& plage);

    // Requires "finances.statistiques". The period only chooses the evolution's buckets. The
    // figures of a section left out keep their empty values.
    StatistiquesData charger(const PlageStatistiques& plage, PeriodeStatistiques periode,
                             SuiviProgression* suivi = nullptr,
                             unsigned sections = toutesSectionsStatistiques);
    // Requires "finances.statistiques"; the product must have an id.
    StatistiquesProduitData chargerStatistiquesProduit(const PlageStatistiques& plage, const Produit& produit,
                                                       SuiviProgression* suivi = nullptr);

    // The figures' change: none when the previous figure is zero and the current one not.
    static VariationStatistique variation(double courant, double precedent);

private:
    StatistiquesProduitData lireStatistiquesProduit(DatabaseExecutor& lecture, const PlageStatistiques& plage,
                                                    const Produit& produit, qint64 entrepriseId,
                                                    qint64 etablissementId, SuiviProgression* suivi);
    struct Resume {
        double ca = 0;
        double benefice = 0;
        qint64 ventes = 0;
        qint64 quantiteX2 = 0;
        double depenses = 0;
        qint64 quantite() const { return (quantiteX2 + 1) / 2; }
    };

    Resume resume(DatabaseConnection& db, const QVariantList& args, EtapesLecture& etapes);
    QList<StatistiquePoint> evolution(DatabaseConnection& db, const PlageStatistiques& plage,
                                      PeriodeStatistiques periode, const QVariantList& args,
                                      EtapesLecture& etapes);
    QList<StatistiqueProduit> produits(DatabaseConnection& db, const QVariantList& args, bool peuVendus,
                                       EtapesLecture& etapes);
    QList<StatistiqueProduit> stockProduits(DatabaseConnection& db, const QVariantList& ids, int seuil,
                                            bool rupture, EtapesLecture& etapes);
    QList<StatistiqueCategorie> categoriesVentes(DatabaseConnection& db, const QVariantList& args,
                                                 bool benefices, EtapesLecture& etapes);
    QList<StatistiqueCategorie> categoriesStock(DatabaseConnection& db, const QVariantList& ids,
                                                EtapesLecture& etapes);
    QList<StatistiquePartenaire> clients(DatabaseConnection& db, const QVariantList& args,
                                         EtapesLecture& etapes);
    QList<StatistiquePartenaire> fournisseurs(DatabaseConnection& db, const QVariantList& args,
                                              EtapesLecture& etapes);
    // The two bounds as the rows' date texts compare with them, then the context's ids.
    static QVariantList args(const PlageStatistiques& plage, const QVariantList& ids);

    DatabaseHelper& m_databaseHelper;
    EnterpriseContextService& m_contexte;
    PermissionAuthorizer& m_autorisations;
    AppSettingsService& m_reglages;
    Horloge& m_horloge;
};

} // namespace zelvan
