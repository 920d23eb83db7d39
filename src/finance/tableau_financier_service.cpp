/*
 * Computes the financial figures of one shop over whole local days: totals for a range, their
 * comparison with another range, and a series cut into intervals. Each public read checks the
 * rights, turns its dates into a half-open range, opens a step counter and only then queries. A
 * comparison runs the synthesis reader twice on one counter, then derives the variations and the
 * summary sentences from the two results. The series merges four grouped statements into a hash
 * under a text key, then walks the intervals and looks up the same key, so the key written by SQL
 * and the one written in C++ must be identical.
 */
#include "finance/tableau_financier_service.h"

#include "cash/caisse_service.h"
#include "catalogue/produit_service.h"
#include "core/database_connection.h"
#include "core/database_helper.h"
#include "core/date_iso.h"
#include "core/enterprise_context_service.h"
#include "core/etapes_lecture.h"
#include "core/permission_authorizer.h"
#include "finance/nettoyage_montants.h"
#include "finance/statistiques_financieres_service.h"

#include <cmath>

namespace zelvan {

namespace {

// Serves twice in variation(): as the largest difference still called stable, and as the smallest
// base a percentage may be divided by.
constexpr double seuilVariation = 0.000001;

QDateTime minuitLocal(const QDate& jour) {
    return QDateTime(jour, QTime(0, 0), Qt::LocalTime);
}

// [first day 00:00, the day after the last 00:00), the calendar's days whatever their length;
// the times of day of both arguments are ignored.
PlageFinanciere plageJours(const QDateTime& debut, const QDateTime& fin) {
    // Both dates may be the same day, which gives a range of one day. 1 March to 31 March becomes
    // [1 March 00:00, 1 April 00:00), so a row at 23:59:59.999 on the 31st is still inside.
    if (!debut.isValid() || !fin.isValid() || fin.date() < debut.date()) {
        throw TableauFinancierException();
    }
    return {minuitLocal(debut.date()), minuitLocal(fin.date().addDays(1))};
}

// A missing row counts as zero; a present one has its column passed through montantSain before it
// is used.
double montantLigne(const std::optional<SqlRow>& ligne, const char* colonne) {
    return ligne ? montantSain(ligne->value(QString::fromLatin1(colonne))) : 0.0;
}

// The period key of a row by granularity, over one of the four date columns. The week's key
// is the Monday of the row's week, SQLite numbering Sunday 0; it is only ever selected, never
// compared, so the range condition stays on the bare column for the index.
QString cleSql(GranulariteFinanciere g, const QString& colonne) {
    // Cutting the text works because the dates are stored as ISO text: "2025-03-15T14:30:00" gives
    // "2025-03-15T14" over 13 characters, the day over 10 and the month over 7. cleIntervalle
    // writes the same forms, so a change to one needs the same change to the other.
    switch (g) {
    case GranulariteFinanciere::heure:
        return QStringLiteral("SUBSTR(%1, 1, 13)").arg(colonne);
    case GranulariteFinanciere::jour:
        return QStringLiteral("SUBSTR(%1, 1, 10)").arg(colonne);
    case GranulariteFinanciere::semaine:
        // Saturday 2025-03-15 has %w = 6, so (6 + 6) % 7 = 5 days are taken off and the key is
        // 2025-03-10; Sunday the 16th has 0, takes off 6 and lands on the same Monday. arg() fills
        // both %1 marks and leaves '%w' alone, as it is no numbered mark.
        return QStringLiteral("DATE(%1, '-' || ((CAST(STRFTIME('%w', %1) AS INTEGER) + 6) % 7) || ' days')")
            .arg(colonne);
    case GranulariteFinanciere::mois:
        break;
    }
    return QStringLiteral("SUBSTR(%1, 1, 7)").arg(colonne);
}

// UTC is only a container here, not a conversion: the date and time are kept as they read on the
// clock. As UTC has no clock changes, adding 3600 seconds to such a value moves the reading by
// exactly one hour.
QDateTime mural(const QDate& jour, const QTime& heure = QTime(0, 0)) {
    return QDateTime(jour, heure, Qt::UTC);
}

// The local moment a wall-clock interval starts at; an hour the clock skips when summer time
// begins starts where the clock jumps to.
QDateTime debutLocal(const QDateTime& m) {
    const QDateTime local(m.date(), m.time(), Qt::LocalTime);
    if (local.isValid()) {
        return local;
    }
    // Seconds are counted from local midnight instead. If the clock jumps from 02:00 to 03:00, the
    // interval of 02:00 lies 7200 seconds after midnight, a moment the clock shows as 03:00.
    return minuitLocal(m.date()).addSecs(QTime(0, 0).secsTo(m.time()));
}

} // namespace

// The services are kept as references, so each must outlive this object.
TableauFinancierService::TableauFinancierService(DatabaseHelper& databaseHelper,
                                                 EnterpriseContextService& contexte,
                                                 PermissionAuthorizer& autorisations,
                                                 StatistiquesFinancieresService& statistiques,
                                                 ProduitService& produits, CaisseService& caisse)
    : m_databaseHelper(databaseHelper), m_contexte(contexte), m_autorisations(autorisations),
      m_statistiques(statistiques), m_produits(produits), m_caisse(caisse) {}

// Called first in each public read, ahead of the range check. lireSynthese does not call it, so
// any new caller of that method must do so itself.
void TableauFinancierService::exigerDroits() {
    m_autorisations.exiger(QStringLiteral("finances.statistiques"));
    m_autorisations.exiger(QStringLiteral("finances.benefices"));
    m_autorisations.exiger(QStringLiteral("finances.valeur_stock"));
}

SyntheseFinanciere TableauFinancierService::recupererSynthese(const QDateTime& debut, const QDateTime& fin,
                                                              SuiviProgression* suivi) {
    exigerDroits();
    const PlageFinanciere plage = plageJours(debut, fin);
    EtapesLecture etapes(suivi, requetesSynthese);
    return lireSynthese(plage, etapes);
}

// Mixes two kinds of figures. Sales, purchases, expenses, till movements and losses follow the
// range, while receivables, debts, stock value and the open till are read as they stand now. In a
// comparison, the second kind therefore does not describe the earlier period.
SyntheseFinanciere TableauFinancierService::lireSynthese(const PlageFinanciere& plage,
                                                         EtapesLecture& etapes) {
    // The same counter is handed on, so the steps of the statistics and those below form a single
    // progress.
    const StatistiquesFinancieres stats = m_statistiques.recupererStatistiques(plage, &etapes);

    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    // The order matches the question marks of the purchase and till statements: company, shop,
    // first moment, exclusive end. Both bounds are ISO text and are compared as text with the date
    // columns.
    const QVariantList plageArgs{entrepriseId, etablissementId, DateIso::local(plage.debut),
                                 DateIso::local(plage.finExclusive)};
    const QVariantList ids{entrepriseId, etablissementId};

    // A step is announced before each read below. Adding or removing a statement means changing
    // requetesSynthese too, or the total given to the progress no longer fits.
    etapes.suivante();
    // A purchase without a status counts as valid. Without the COALESCE, comparing NULL with
    // 'ANNULE' would give NULL and the row would be dropped from both the sum and the count.
    const auto achats = db->firstRow(
        QStringLiteral(
            "SELECT COALESCE(SUM(montantTotal), 0) AS total, COUNT(*) AS nombre FROM achats_groupes "
            "WHERE entrepriseId = ? AND etablissementId = ? AND dateAchat >= ? AND dateAchat < ? "
            "AND COALESCE(statut, 'VALIDE') <> 'ANNULE'"),
        plageArgs);
    etapes.suivante();
    // One pass over the movements fills both totals: positive adjustments count as money in,
    // negative ones as money out. A movement of another type adds to neither.
    const auto caisse = db->firstRow(
        QStringLiteral(
            "SELECT COALESCE(SUM(CASE WHEN type IN ('entree', 'ajustement_positif') THEN montant "
            "ELSE 0 END), 0) AS encaisse, COALESCE(SUM(CASE WHEN type IN ('sortie', "
            "'ajustement_negatif') THEN montant ELSE 0 END), 0) AS decaisse FROM mouvements_caisse "
            "WHERE entrepriseId = ? AND etablissementId = ? AND dateMouvement >= ? AND "
            "dateMouvement < ?"),
        plageArgs);
    etapes.suivante();
    // No date condition: this is the balance still due now, whenever the debt arose. The debts to
    // suppliers below follow the same rule.
    const auto creances = db->firstRow(
        QStringLiteral(
            "SELECT COALESCE(SUM(resteDu), 0) AS total FROM creances_clients WHERE entrepriseId = ? "
            "AND etablissementId = ? AND resteDu > 0 AND statut NOT IN ('SOLDEE', 'ANNULEE')"),
        ids);
    etapes.suivante();
    const auto dettes = db->firstRow(
        QStringLiteral(
            "SELECT COALESCE(SUM(resteDu), 0) AS total FROM dettes_fournisseurs WHERE entrepriseId = "
            "? AND etablissementId = ? AND resteDu > 0 AND statut NOT IN ('SOLDEE', 'ANNULEE')"),
        ids);
    // A loss belongs to the context of its product; one whose product is gone counts nowhere.
    // The losses of the range come first through their date index (the cross join keeps that
    // order), each then finds its product by key, rather than walking every product of the
    // shop.
    etapes.suivante();
    // The dates come first in this statement, so its arguments are put in that order instead of
    // reusing plageArgs whole.
    const auto pertes = db->firstRow(
        QStringLiteral(
            "SELECT COALESCE(SUM(perte.valeurPerte), 0) AS total FROM pertes_stock perte CROSS JOIN "
            "produits produit ON produit.id = perte.produitId WHERE perte.dateCreation >= ? AND "
            "perte.dateCreation < ? AND produit.entrepriseId = ? AND produit.etablissementId = ?"),
        {plageArgs[2], plageArgs[3], entrepriseId, etablissementId});
    etapes.suivante();
    // The lambda holds the full calculation and is handed to the memorised reading, so that an
    // unchanged value need not be computed again. The step is announced in either case, which
    // keeps the step count the same.
    const double valeurStock = m_valeurStock.lire(*db, entrepriseId, etablissementId,
                                                  [&] { return m_produits.calculerValeurStock(); });
    etapes.suivante();
    const std::optional<Caisse> ouverte = m_caisse.recupererCaisseOuverte();

    SyntheseFinanciere s;
    s.dateDebut = plage.debut;
    // The end shown is the last millisecond included: an exclusive end of 1 April 00:00 gives 31
    // March 23:59:59.999. Queries must keep using finExclusive.
    s.dateFin = plage.finExclusive.addMSecs(-1);
    s.chiffreAffaires = montantSain(stats.chiffreAffaires);
    s.coutDesVentes = montantSain(stats.coutAchats);
    // Figures that may fall below zero, such as profits and the open till's balance, go through
    // montantSigne; sums of plain amounts go through montantSain.
    s.beneficeBrut = montantSigne(stats.beneficeBrut);
    s.totalAchats = montantLigne(achats, "total");
    s.totalDepenses = montantSain(stats.totalDepenses);
    s.beneficeNet = montantSigne(stats.beneficeNet);
    s.totalEncaisse = montantLigne(caisse, "encaisse");
    s.totalDecaisse = montantLigne(caisse, "decaisse");
    s.caisseOuverte = ouverte.has_value();
    s.soldeCaisseOuverte = ouverte ? montantSigne(ouverte->fondTheorique) : 0.0;
    s.creancesClientsActives = montantLigne(creances, "total");
    s.dettesFournisseursActives = montantLigne(dettes, "total");
    s.valeurStock = montantSain(valeurStock);
    s.valeurPertes = montantLigne(pertes, "total");
    s.nombreVentes = stats.nombreVentes > 0 ? stats.nombreVentes : 0;
    s.nombreAchats = achats ? entierSain(achats->value(QStringLiteral("nombre"))) : 0;
    // Without sales or revenue the ratios are zero rather than a division by zero. Revenue of 1200
    // over 4 sales gives an average of 300, and a gross profit of 300 on that revenue gives a
    // margin of 25 %.
    s.ticketMoyen = s.nombreVentes != 0 ? s.chiffreAffaires / static_cast<double>(s.nombreVentes) : 0.0;
    s.margeBrute = s.chiffreAffaires != 0.0 ? s.beneficeBrut / s.chiffreAffaires * 100.0 : 0.0;
    s.ticketMoyen = montantSigne(s.ticketMoyen);
    s.margeBrute = montantSigne(s.margeBrute);
    return s;
}

ComparaisonFinanciere TableauFinancierService::recupererComparaison(const QDateTime& debut,
                                                                    const QDateTime& fin,
                                                                    const QDateTime& debutPrecedent,
                                                                    const QDateTime& finPrecedent,
                                                                    SuiviProgression* suivi) {
    exigerDroits();
    const PlageFinanciere plage = plageJours(debut, fin);
    const PlageFinanciere precedente = plageJours(debutPrecedent, finPrecedent);
    // One counter sized for both readings lets the progress run on through the second synthesis
    // instead of starting again.
    EtapesLecture etapes(suivi, requetesComparaison);
    ComparaisonFinanciere c;
    c.actuelle = lireSynthese(plage, etapes);
    c.precedente = lireSynthese(precedente, etapes);
    // Each branch must return a double, as the lambda's return type is deduced from all of them;
    // hence the casts on the two counts.
    const auto valeur = [](const SyntheseFinanciere& s, IndicateurFinancierCompare i) {
        switch (i) {
        case IndicateurFinancierCompare::chiffreAffaires:
            return s.chiffreAffaires;
        case IndicateurFinancierCompare::beneficeBrut:
            return s.beneficeBrut;
        case IndicateurFinancierCompare::beneficeNet:
            return s.beneficeNet;
        case IndicateurFinancierCompare::achats:
            return s.totalAchats;
        case IndicateurFinancierCompare::depenses:
            return s.totalDepenses;
        case IndicateurFinancierCompare::nombreVentes:
            return static_cast<double>(s.nombreVentes);
        case IndicateurFinancierCompare::nombreAchats:
            return static_cast<double>(s.nombreAchats);
        case IndicateurFinancierCompare::ticketMoyen:
            return s.ticketMoyen;
        case IndicateurFinancierCompare::margeBrute:
            break;
        }
        return s.margeBrute;
    };
    for (const auto i : indicateursFinanciersCompares) {
        // Purchases, in amount and in number, are judged neither good nor bad when they move.
        // Expenses are inverted, so a fall from 500 to 400 is an improvement.
        const bool neutre =
            i == IndicateurFinancierCompare::achats || i == IndicateurFinancierCompare::nombreAchats;
        const bool inverse = i == IndicateurFinancierCompare::depenses;
        c.variations.append({i, variation(valeur(c.actuelle, i), valeur(c.precedente, i), inverse, neutre)});
    }
    // Must follow the loop, since the sentences are built from the variations it appended.
    c.resume = construireResume(c.variations);
    return c;
}

// The reference points into the list of this comparison: it is valid only while the comparison
// lives and its list is not changed. An indicator that is not in the list throws rather than
// returning an empty variation.
const VariationFinanciere& ComparaisonFinanciere::variation(IndicateurFinancierCompare indicateur) const {
    for (const auto& [i, v] : variations) {
        if (i == indicateur) {
            return v;
        }
    }
    throw StateError(QStringLiteral("Indicateur financier absent de la comparaison."));
}

VariationFinanciere TableauFinancierService::variation(double a, double b, bool inverse, bool neutre) {
    a = montantSigne(a);
    b = montantSigne(b);
    const double difference = a - b;
    VariationFinanciere v;
    v.valeurActuelle = a;
    v.valeurPrecedente = b;
    // The trend rests on the absolute difference, not on the percentage, so a move from 1 000 000
    // to 1 000 001 is still a rise.
    if (std::fabs(difference) <= seuilVariation) {
        v.tendance = TendanceFinanciere::stable;
    } else {
        v.tendance = difference > 0 ? TendanceFinanciere::augmentation : TendanceFinanciere::diminution;
    }
    // Dividing by the absolute base keeps the sign of the move even when the base is negative:
    // from -200 to -100 the difference is 100, which gives +50 %, where dividing by -200 would
    // show a fall.
    if (std::fabs(b) > seuilVariation) {
        v.pourcentage = difference / std::fabs(b) * 100.0;
    } else if (std::fabs(a) > seuilVariation) {
        // With a base of practically zero no ratio exists, so the move is set at a full 100 % in
        // the direction of the current value: from 0 to 500 gives +100 %. When both values are
        // practically zero, the percentage keeps its initial value.
        v.pourcentage = a > 0 ? 100.0 : -100.0;
    }
    v.pourcentage = montantSigne(v.pourcentage);
    const bool hausse = v.tendance == TendanceFinanciere::augmentation;
    // The order of the tests matters: an unchanged figure is stable even if it is neutral, and
    // neutral wins over inverse when both are set.
    if (v.tendance == TendanceFinanciere::stable) {
        v.evaluation = EvaluationFinanciere::stable;
    } else if (neutre) {
        v.evaluation = EvaluationFinanciere::neutre;
    } else if (inverse) {
        v.evaluation = hausse ? EvaluationFinanciere::degradation : EvaluationFinanciere::amelioration;
    } else {
        v.evaluation = hausse ? EvaluationFinanciere::amelioration : EvaluationFinanciere::degradation;
    }
    return v;
}

QString TableauFinancierService::phraseVariation(const QString& sujet, const VariationFinanciere& variation,
                                                 const QString& motBaisse, const QString& motHausse,
                                                 const QString& motsStable) {
    if (variation.tendance == TendanceFinanciere::stable) {
        return sujet + QLatin1Char(' ') + motsStable + QLatin1Char('.');
    }
    // The sign is dropped because the chosen verb already tells the direction.
    const double valeur = std::fabs(variation.pourcentage);
    // Whole values have no decimals, others one, with a comma: 25 gives "25" and 12.5 gives
    // "12,5". QString::number writes a dot whatever the locale, which is why the replacement is
    // enough.
    const QString nombre = valeur == std::trunc(valeur)
                               ? QString::number(valeur, 'f', 0)
                               : QString::number(valeur, 'f', 1).replace(QLatin1Char('.'), QLatin1Char(','));
    const QString& mot = variation.tendance == TendanceFinanciere::augmentation ? motHausse : motBaisse;
    return sujet + QLatin1Char(' ') + mot + QStringLiteral(" de ") + nombre + QStringLiteral(" %.");
}

QString TableauFinancierService::construireResume(
    const QList<std::pair<IndicateurFinancierCompare, VariationFinanciere>>& v) {
    // Returns a copy, and a default variation when the indicator is absent, so a partial list
    // still gives three sentences; ComparaisonFinanciere::variation throws in the same case.
    const auto de = [&](IndicateurFinancierCompare i) {
        for (const auto& [indicateur, variation] : v) {
            if (indicateur == i) {
                return variation;
            }
        }
        return VariationFinanciere{};
    };
    // The word for a fall comes before the word for a rise in each call; swapping them would
    // reverse the meaning of the sentence without any error.
    return QStringList{
        phraseVariation(QStringLiteral("Le chiffre d’affaires"),
                        de(IndicateurFinancierCompare::chiffreAffaires), QStringLiteral("recule"),
                        QStringLiteral("progresse"), QStringLiteral("reste stable")),
        phraseVariation(QStringLiteral("Le bénéfice net"), de(IndicateurFinancierCompare::beneficeNet),
                        QStringLiteral("diminue"), QStringLiteral("augmente"),
                        QStringLiteral("reste stable")),
        phraseVariation(QStringLiteral("Les dépenses"), de(IndicateurFinancierCompare::depenses),
                        QStringLiteral("diminuent"), QStringLiteral("augmentent"),
                        QStringLiteral("restent stables")),
    }
        .join(QLatin1Char('\n'));
}

// The bounds are inclusive: 31 days are cut into days and 32 into weeks, 180 into weeks and 181
// into months. This keeps a series short: 24 points for one day and at most 27 for 180 days, even
// when the range starts in the middle of a week.
GranulariteFinanciere TableauFinancierService::granularitePour(qint64 jours) {
    if (jours <= 1) {
        return GranulariteFinanciere::heure;
    }
    if (jours <= 31) {
        return GranulariteFinanciere::jour;
    }
    if (jours <= 180) {
        return GranulariteFinanciere::semaine;
    }
    return GranulariteFinanciere::mois;
}

QDateTime TableauFinancierService::premierIntervalle(const QDateTime& debut, GranulariteFinanciere g) {
    const QDate jour = debut.date();
    switch (g) {
    case GranulariteFinanciere::heure:
    case GranulariteFinanciere::jour:
        // The time of day is kept, so the caller must pass midnight to get a whole day;
        // recupererSerieFinanciere passes the start of its range, which is midnight.
        return mural(jour, debut.time());
    case GranulariteFinanciere::semaine:
        // dayOfWeek() is 1 on Monday: Wednesday 2025-03-12 has 3, so two days are taken off to
        // reach the 10th. This Monday may lie before the range, but the statements still filter on
        // the range itself, so the first week sums only its days inside it.
        return mural(jour.addDays(1 - jour.dayOfWeek()));
    case GranulariteFinanciere::mois:
        break;
    }
    return mural(QDate(jour.year(), jour.month(), 1));
}

QDateTime TableauFinancierService::intervalleSuivant(const QDateTime& intervalle, GranulariteFinanciere g) {
    // Takes the reading of the argument again as a wall-clock value, so the steps below do not
    // depend on its zone.
    const QDateTime m = mural(intervalle.date(), intervalle.time());
    switch (g) {
    case GranulariteFinanciere::heure:
        return m.addSecs(3600);
    case GranulariteFinanciere::jour:
        return m.addDays(1);
    case GranulariteFinanciere::semaine:
        return m.addDays(7);
    case GranulariteFinanciere::mois:
        break;
    }
    // Going back to the 1st before adding a month keeps the walk regular: 31 January leads to 1
    // February, not to the 28th, and no month is skipped.
    const QDate premier(m.date().year(), m.date().month(), 1);
    return mural(premier.addMonths(1));
}

// Writes the key that cleSql gives in SQL. The padding with zeros is part of the match: March must
// read "03", or the lookup would find nothing and the point would show zeros.
QString TableauFinancierService::cleIntervalle(const QDateTime& intervalle, GranulariteFinanciere g) {
    const QDate d = intervalle.date();
    const QString annee = QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
    const auto deux = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    switch (g) {
    case GranulariteFinanciere::heure:
        return annee + QLatin1Char('-') + deux(d.month()) + QLatin1Char('-') + deux(d.day()) +
               QLatin1Char('T') + deux(intervalle.time().hour());
    case GranulariteFinanciere::jour:
    // A week uses the plain date of its interval, so the interval must already be a Monday.
    // premierIntervalle sees to that and steps of seven days keep it.
    case GranulariteFinanciere::semaine:
        return annee + QLatin1Char('-') + deux(d.month()) + QLatin1Char('-') + deux(d.day());
    case GranulariteFinanciere::mois:
        break;
    }
    return annee + QLatin1Char('-') + deux(d.month());
}

void TableauFinancierService::fusionnerSerie(const SqlRows& lignes, QHash<QString, ValeursSerie>& valeurs) {
    // Pairs each column alias with its field. An alias in a grouped statement must be spelled as
    // it is here, otherwise its amount is silently left at zero.
    static const std::pair<const char*, double ValeursSerie::*> montants[] = {
        {"chiffreAffaires", &ValeursSerie::chiffreAffaires},
        {"coutDesVentes", &ValeursSerie::coutDesVentes},
        {"achats", &ValeursSerie::achats},
        {"depenses", &ValeursSerie::depenses},
        {"encaissements", &ValeursSerie::encaissements},
        {"decaissements", &ValeursSerie::decaissements},
    };
    for (const auto& ligne : lignes) {
        const QVariant periode = ligne.value(QStringLiteral("periode"));
        const QString cle = periode.isNull() ? QString() : periode.toString();
        if (cle.isEmpty()) {
            continue;
        }
        // Starts from what earlier statements stored under the key, or from zeros for a new key;
        // the changed copy is then put back.
        ValeursSerie v = valeurs.value(cle);
        for (const auto& [nom, champ] : montants) {
            const auto it = ligne.constFind(QString::fromLatin1(nom));
            // A statement carries only some of the columns. Leaving the absent ones alone is what
            // lets purchases join the sales of the same interval without erasing them.
            if (it != ligne.constEnd()) {
                v.*champ = montantSain(*it);
            }
        }
        valeurs.insert(cle, v);
    }
}

SerieFinanciereResultat TableauFinancierService::recupererSerieFinanciere(const QDateTime& debut,
                                                                          const QDateTime& fin,
                                                                          SuiviProgression* suivi) {
    exigerDroits();
    const PlageFinanciere plage = plageJours(debut, fin);
    // Calendar days: a day across a change of summer time is still one day.
    const qint64 jours = plage.debut.date().daysTo(fin.date()) + 1;
    // The choice is made before any query because the same value shapes both the SQL key and the
    // walk below.
    const GranulariteFinanciere g = granularitePour(jours);
    EtapesLecture etapes(suivi, requetesSerie);

    auto db = m_databaseHelper.database();
    const auto [entrepriseId, etablissementId] = m_contexte.exigerIdsAvecExecutor(*db);
    const QVariantList arguments{entrepriseId, etablissementId, DateIso::local(plage.debut),
                                 DateIso::local(plage.finExclusive)};
    // Builds and runs one grouped statement. The arguments are bound by position: `contexte` must
    // hold the company's mark then the shop's, the two date bounds follow, and `filtre` may not
    // add a mark of its own.
    const auto grouper = [&](const QString& colonne, const QString& montants, const QString& table,
                             const QString& contexte, const QString& filtre) {
        etapes.suivante();
        return db->rawQuery(QStringLiteral("SELECT ") + cleSql(g, colonne) + QStringLiteral(" AS periode, ") +
                                montants + QStringLiteral(" FROM ") + table + QStringLiteral(" WHERE ") +
                                contexte + QStringLiteral(" AND ") + colonne + QStringLiteral(" >= ? AND ") +
                                colonne + QStringLiteral(" < ?") + filtre +
                                QStringLiteral(" GROUP BY periode"),
                            arguments);
    };
    const QString contexte = QStringLiteral("entrepriseId = ? AND etablissementId = ?");
    QHash<QString, ValeursSerie> valeurs;
    // Only valid sales count, those without a status included. Purchases, next, keep each status
    // except 'ANNULE', the same condition as in the synthesis, so both views agree on them.
    fusionnerSerie(grouper(QStringLiteral("dateVente"),
                           QStringLiteral("COALESCE(SUM(montantTotal), 0) AS chiffreAffaires, "
                                          "COALESCE(SUM(coutTotal), 0) AS coutDesVentes"),
                           QStringLiteral("ventes_groupes"), contexte,
                           QStringLiteral(" AND COALESCE(statut, 'VALIDE') = 'VALIDE'")),
                   valeurs);
    fusionnerSerie(grouper(QStringLiteral("dateAchat"),
                           QStringLiteral("COALESCE(SUM(montantTotal), 0) AS achats"),
                           QStringLiteral("achats_groupes"), contexte,
                           QStringLiteral(" AND COALESCE(statut, 'VALIDE') <> 'ANNULE'")),
                   valeurs);
    // This table names its columns differently, hence its own context condition. Only expenses
    // with the status 'validee' are summed, and one without a status is left out.
    fusionnerSerie(
        grouper(QStringLiteral("date_depense"), QStringLiteral("COALESCE(SUM(montant), 0) AS depenses"),
                QStringLiteral("depenses"), QStringLiteral("entreprise_id = ? AND etablissement_id = ?"),
                QStringLiteral(" AND statut = 'validee'")),
        valeurs);
    fusionnerSerie(
        grouper(QStringLiteral("dateMouvement"),
                QStringLiteral("COALESCE(SUM(CASE WHEN type IN ('entree', 'ajustement_positif') THEN "
                               "montant ELSE 0 END), 0) AS encaissements, COALESCE(SUM(CASE WHEN type "
                               "IN ('sortie', 'ajustement_negatif') THEN montant ELSE 0 END), 0) AS "
                               "decaissements"),
                QStringLiteral("mouvements_caisse"), contexte, QString()),
        valeurs);

    SerieFinanciereResultat r;
    r.granularite = g;
    // The end is a wall-clock value like the intervals, so both sides of the comparison are read
    // on the same scale. It is exclusive: a single day gives the hours 00 to 23 and stops at the
    // next midnight.
    const QDateTime finMurale = mural(plage.finExclusive.date());
    for (QDateTime i = premierIntervalle(plage.debut, g); i < finMurale; i = intervalleSuivant(i, g)) {
        // An interval without rows gets a default value, so it still appears as a point of zeros
        // and the series has no holes.
        const ValeursSerie v = valeurs.value(cleIntervalle(i, g));
        PointSerieFinanciere p;
        // Converted to a real local moment only here, once the wall-clock key has been used for
        // the lookup.
        p.debut = debutLocal(i);
        p.chiffreAffaires = v.chiffreAffaires;
        p.coutDesVentes = v.coutDesVentes;
        // Profits are derived for each point and may be negative: revenue of 1000, cost of 600 and
        // expenses of 150 give 400 gross and 250 net. Purchases do not enter either figure, since
        // the cost of the goods sold is already counted.
        p.beneficeBrut = v.chiffreAffaires - v.coutDesVentes;
        p.beneficeNet = v.chiffreAffaires - v.coutDesVentes - v.depenses;
        p.achats = v.achats;
        p.depenses = v.depenses;
        p.encaissements = v.encaissements;
        p.decaissements = v.decaissements;
        r.points.append(p);
    }
    return r;
}

} // namespace zelvan
