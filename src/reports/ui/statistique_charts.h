#pragma once

#include "reports/statistiques_data.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QBoxLayout;
class QChartView;
class QLabel;
class QStackedLayout;

namespace zelvan {

class LegendeDonut;
class VueDonut;

// The evolution series as a chart: the revenue as a blue line over a light blue area and,
// when asked, the profit as an orange line, with a label under every ⌈n ÷ 5⌉-th point.
class StatistiqueLineChart : public QWidget {
    Q_OBJECT
public:
    explicit StatistiqueLineChart(bool afficherBenefice, QWidget* parent = nullptr);

    void setPoints(const QList<StatistiquePoint>& points);

    // The step between two shown labels for `n` points: ⌈n ÷ 5⌉, held between 1 and n.
    static int pasEtiquettes(int n);
    // The indexes whose label shows.
    static QList<int> indicesEtiquettes(int n);
    // No point, or every point at zero revenue and zero profit: only the "no sale" text shows.
    static bool sansVente(const QList<StatistiquePoint>& points);

    bool afficheBenefice() const { return m_benefice; }
    bool videAffiche() const;
    // The labels under the axis, in order.
    QStringList etiquettes() const { return m_etiquettes; }
    QLabel* texteVide() const { return m_vide; }
    // Applies the texts of the active language (the page calls it when the language changes).
    void retraduire();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool m_benefice;
    QStackedLayout* m_pile;
    QLabel* m_vide;
    QWidget* m_graphique;
    QList<QLabel*> m_legendes;
    QChartView* m_vue;
    QStringList m_etiquettes;
};

// A category breakdown as a donut of at most eight sections (the seven largest and
// "Autres"), with a legend a click or the keyboard selects a section from.
class StatistiquePieChart : public QWidget {
    Q_OBJECT
public:
    explicit StatistiquePieChart(QWidget* parent = nullptr);

    // A new list clears the selection.
    void setCategories(const QList<StatistiqueCategorie>& categories);
    // The sections drawn: the positive values, highest first, the eighth and later folded
    // into one "Autres" entry holding their sums.
    static QList<StatistiqueCategorie> preparer(const QList<StatistiqueCategorie>& categories);
    // The colour of section `i`: blue, orange, green, purple, red, teal, indigo, pink, brown.
    static QColor couleur(int i);

    const QList<StatistiqueCategorie>& entrees() const { return m_entrees; }
    double total() const { return m_total; }
    int selection() const { return m_selection; }
    // −1 clears it; a section already selected stays.
    void selectionner(int index);
    bool videAffiche() const;
    QLabel* texteVide() const { return m_vide; }
    QLabel* detail() const { return m_detail; }
    VueDonut* donut() const { return m_donut; }
    // The legend's rows, one button per section.
    QList<QWidget*> lignesLegende() const;
    // Applies the texts of the active language ("Autres" takes it at the next list).
    void retraduire();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void reconstruire();
    void majDetail();

    QList<StatistiqueCategorie> m_entrees;
    double m_total = 0;
    int m_selection = -1;
    QStackedLayout* m_pile;
    QLabel* m_vide;
    QWidget* m_contenu;
    QBoxLayout* m_disposition;
    VueDonut* m_donut;
    LegendeDonut* m_legende;
    QLabel* m_detail;
};

// The painted donut: a hole of radius 54, sections 50 thick (58 for the selected one) 2 px
// apart, each titled with its share in whole percent.
class VueDonut : public QWidget {
    Q_OBJECT
public:
    explicit VueDonut(QWidget* parent = nullptr);
    void setSections(const QList<double>& valeurs, int selection);
    // The section under `point`, −1 outside every section.
    int sectionEn(const QPointF& point) const;
    QSize sizeHint() const override { return {210, 210}; }

signals:
    void sectionTouchee(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QList<double> m_valeurs;
    double m_total = 0;
    int m_selection = -1;
};

} // namespace zelvan
