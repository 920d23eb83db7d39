#pragma once

#include "finance/serie_financiere.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace zelvan {

// The kinds of period the financial dashboard offers, in the order of its chips.
enum class PeriodeFinanciere { aujourdHui, semaine, mois, annee, personnalisee };

inline constexpr std::array<PeriodeFinanciere, 5> periodesFinancieres{
    PeriodeFinanciere::aujourdHui, PeriodeFinanciere::semaine, PeriodeFinanciere::mois,
    PeriodeFinanciere::annee, PeriodeFinanciere::personnalisee};

// A range of whole calendar days, both included.
struct PlageJours {
    QDate debut;
    QDate fin;

    qint64 jours() const { return debut.daysTo(fin) + 1; }
    bool operator==(const PlageJours&) const = default;
};

// The dashboard's rules that are not wiring: which days a period covers, which days it is
// compared with, and the texts the page and its exports write. Every step is a calendar day
// (`addDays`), never 24 hours, so that a day across a change of summer time is still one day.
struct ReglesPeriodeFinanciere {
    // "Aujourd’hui", "Cette semaine", "Ce mois", "Cette année", "Personnalisée".
    static QString libelle(PeriodeFinanciere periode, bool francais);
    // The days a chip selects on `aujourdhui`: the week from its Monday, the month from its
    // first, the year from 1 January, each to today. A custom period has no range of its own:
    // it gives today alone.
    static PlageJours plagePeriode(PeriodeFinanciere periode, const QDate& aujourdhui);
    // The range the selected one is compared with: the day before, the whole previous week,
    // month or year, or for a custom range the as many days that end the day before it.
    static PlageJours periodePrecedente(PeriodeFinanciere periode, const QDate& debut, const QDate& fin);
    static bool memeJour(const QDateTime& a, const QDateTime& b) { return a.date() == b.date(); }

    // The day as the page writes it: "1 mars 2026", "Mar 1, 2026".
    static QString dateMoyenne(const QDate& jour, bool francais);
    // "Du 1 mars 2026 au 10 mars 2026" / "From Mar 1, 2026 to Mar 10, 2026".
    static QString texteIntervalle(const PlageJours& plage, bool francais);
    // The period label of both exports: the chip's label, " — ", then the range.
    static QString libelleExport(PeriodeFinanciere periode, const PlageJours& plage, bool francais);

    // Bottom-axis texts of the evolution chart: "14 h", "5/3", "03/25".
    static QString libellePoint(const QDateTime& debut, GranulariteFinanciere granularite);
    // The axes' short amounts: "2.3 M", "46 k", "-800".
    static QString montantCourt(double valeur);
    // The positions of `n` points that carry a label: every ⌈n/5⌉-th from 0, and the last.
    static QList<int> positionsEtiquettes(int n);
};

// The series the evolution chart can draw, in the order of its chips.
enum class SerieGraphique { chiffreAffaires, beneficeNet, depenses };

inline constexpr std::array<SerieGraphique, 3> seriesGraphiques{
    SerieGraphique::chiffreAffaires, SerieGraphique::beneficeNet, SerieGraphique::depenses};

struct ReglesSerieGraphique {
    static QString libelle(SerieGraphique serie, bool francais);
    // 0xRRGGBB: blue, green, red.
    static unsigned int couleur(SerieGraphique serie);
    static double valeur(const PointSerieFinanciere& point, SerieGraphique serie);
};

// The one or two series the chart draws, in the order they were marked.
class SelectionSeries {
public:
    SelectionSeries() = default;
    explicit SelectionSeries(QList<SerieGraphique> series) : m_series(std::move(series)) {}

    // Marks or unmarks `serie`; the refusal's message when the last one would go or a third
    // one come, and then nothing changes.
    std::optional<QString> basculer(SerieGraphique serie, bool francais);
    bool contient(SerieGraphique serie) const { return m_series.contains(serie); }
    const QList<SerieGraphique>& series() const { return m_series; }

    static QString messageAuMoinsUne(bool francais);
    static QString messageDeuxMaximum(bool francais);

private:
    QList<SerieGraphique> m_series{SerieGraphique::chiffreAffaires, SerieGraphique::beneficeNet};
};

} // namespace zelvan
