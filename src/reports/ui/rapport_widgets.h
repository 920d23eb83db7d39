#pragma once

#include "reports/rapport.h"
#include "ui/layout/card.h"
#include "ui/theme/glyphes.h"

#include <QList>
#include <QStringList>
#include <QWidget>
#include <optional>

class QChartView;
class QLabel;
class QStackedLayout;

namespace zelvan {

// A card of the report's analysis: the icon in a tinted circle, the title in bold, the value
// in bold in the card's colour and the description in grey (its own colour and icon when
// given, as the stock advice has).
class AnalysisCard : public Card {
    Q_OBJECT
public:
    explicit AnalysisCard(QWidget* parent = nullptr);

    void afficher(const QString& titre, const QString& valeur, const QString& description,
                  const QColor& couleur, Glyphes::Glyphe icone, const QColor& couleurDescription = QColor(),
                  std::optional<Glyphes::Glyphe> iconeDescription = std::nullopt);

    QString titre() const;
    QString valeur() const;
    QString description() const;
    QColor couleur() const { return m_couleur; }

private:
    QLabel* m_icone;
    QLabel* m_titre;
    QLabel* m_valeur;
    QLabel* m_iconeDescription;
    QLabel* m_description;
    QColor m_couleur;
};

// The report's sales evolution: revenue in green, profit in blue, one point per key at
// x = its rank, a grid and no dots; captions under ⌈n ÷ 5⌉-th points and the last one, and
// left captions in thousands ("3 k") from 1000 on. Without a point, only the "no sale" text.
class EvolutionRapportChart : public QWidget {
    Q_OBJECT
public:
    explicit EvolutionRapportChart(QWidget* parent = nullptr);

    // `granularite` is the word the points were read with: "heure", "mois" or "jour".
    void setPoints(const QList<PointEvolutionRapport>& points, const QString& granularite);
    void retraduire();

    // ⌈n ÷ 5⌉, at least 1.
    static int pas(int n);
    // The ranks whose caption is drawn: the multiples of the step and the last one.
    static QList<int> indicesLegendes(int n);
    // "09 h"; "Mars" for "2025-03" (the key itself when its month is no number); "05/03".
    static QString legendePoint(const QString& cle, const QString& granularite);
    // "3 k" for 2600, "-1 k" for −1200, "999" for 999.
    static QString legendeValeur(double valeur);

    bool videAffiche() const;
    QStringList legendes() const { return m_legendes; }
    QList<int> indices() const { return m_indices; }
    QChartView* vue() const { return m_vue; }
    QLabel* texteVide() const { return m_vide; }

private:
    QStackedLayout* m_pile;
    QLabel* m_vide;
    QWidget* m_graphique;
    QLabel* m_titre;
    QLabel* m_legendeVentes;
    QLabel* m_legendeBenefice;
    QChartView* m_vue;
    QStringList m_legendes;
    QList<int> m_indices;
};

} // namespace zelvan
