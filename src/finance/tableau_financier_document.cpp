/*
 * Holds what the dashboard's documents need around their figures: the rights to ask for, a check
 * that the series really covers the range of the synthesis, the heading, and the days used in a
 * file name. The check recomputes the interval size and walks the intervals with the dashboard
 * service's own functions, so it follows any change made there. Texts for the heading are stripped
 * of characters XML does not accept.
 */
#include "finance/tableau_financier_document.h"

#include "core/database_helper.h"
#include "core/enterprise_context_service.h"
#include "core/permission_authorizer.h"
#include "core/permissions_application.h"
#include "core/zelvan_exception.h"
#include "finance/tableau_financier_service.h"
#include "printing/classeur_xlsx.h"

namespace zelvan {

void DocumentTableauFinancier::exigerDroits(PermissionAuthorizer& autorisations) {
    autorisations.exiger(PermissionsApplication::financesStatistiques);
    autorisations.exiger(PermissionsApplication::financesBenefices);
    autorisations.exiger(PermissionsApplication::financesValeurStock);
}

void DocumentTableauFinancier::verifierPlage(const ComparaisonFinanciere& c,
                                             const SerieFinanciereResultat& serie) {
    const QDate premier = c.actuelle.dateDebut.date();
    const QDate dernier = c.actuelle.dateFin.date();
    // An empty series is refused here, which the call to first() further down depends on.
    if (!premier.isValid() || !dernier.isValid() || dernier < premier || serie.points.isEmpty()) {
        throw ZelvanException(messagePlage());
    }
    // Both days count, hence the + 1: from the 1st to the 7th, daysTo gives 6 and the range has 7
    // days.
    const GranulariteFinanciere g = TableauFinancierService::granularitePour(premier.daysTo(dernier) + 1);
    // The intervals the series of that range has, walked as the series walks them.
    const QDateTime fin(dernier.addDays(1), QTime(0, 0), Qt::UTC);
    QDateTime i = TableauFinancierService::premierIntervalle(c.actuelle.dateDebut, g);
    // Kept before the loop moves i, to be compared with the series' first point.
    const QDate premierIntervalle = i.date();
    qsizetype intervalles = 0;
    for (; i < fin; i = TableauFinancierService::intervalleSuivant(i, g)) {
        ++intervalles;
    }
    // The count alone would accept a series of the same length taken from another period; the
    // first interval's date rules that out.
    if (serie.granularite != g || serie.points.size() != intervalles ||
        serie.points.first().debut.date() != premierIntervalle) {
        throw ZelvanException(messagePlage());
    }
}

// Stripped before it is trimmed and tested, so a label made only of spaces or refused characters
// also falls back on FCFA.
QString DocumentTableauFinancier::devise(const QString& devise) {
    const QString d = ClasseurXlsx::retirerHorsXml(devise).trimmed();
    return d.isEmpty() ? QStringLiteral("FCFA") : d;
}

EnteteTableauFinancier DocumentTableauFinancier::entete(EnterpriseContextService& contexte,
                                                        DatabaseHelper& database, const QString& devise,
                                                        const QString& libellePeriode,
                                                        const QDateTime& maintenant, bool francais) {
    const EnterpriseContext ctx = contexte.exigerAvecExecutor(*database.database());
    EnteteTableauFinancier e;
    e.entreprise = ClasseurXlsx::retirerHorsXml(ctx.entreprise.nomAffiche());
    e.etablissement = ClasseurXlsx::retirerHorsXml(ctx.etablissement.nom).trimmed();
    // The parameter hides the method of the same name, so the call has to be qualified.
    e.devise = DocumentTableauFinancier::devise(devise);
    e.periode = ClasseurXlsx::retirerHorsXml(libellePeriode);
    e.genereLe = maintenant;
    e.francais = francais;
    return e;
}

// Year first, so that names sort by date; a one-day range repeats its day on both sides of the
// underscore.
QString DocumentTableauFinancier::joursFichier(const SyntheseFinanciere& actuelle) {
    return actuelle.dateDebut.date().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('_') +
           actuelle.dateFin.date().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace zelvan
