#pragma once

#include "ui/forms/form_dialog.h"

#include <QDate>

class QLabel;

namespace zelvan {

class ChampDate;

// The choice of a range of days: a first and a last day, each picked in its own calendar
// bounded by the days offered. The last day may not come before the first.
class SelecteurPlageDates : public FormDialog {
    Q_OBJECT
public:
    // `debut` and `fin` are the range shown at first; `premier` and `dernier` bound both fields.
    SelecteurPlageDates(const QDate& debut, const QDate& fin, const QDate& premier, const QDate& dernier,
                        QWidget* parent = nullptr);

    QDate debut() const;
    QDate fin() const;
    ChampDate* champDebut() const { return m_debut; }
    ChampDate* champFin() const { return m_fin; }
    QLabel* erreur() const { return m_erreur; }

    void valider() override;

private:
    ChampDate* m_debut;
    ChampDate* m_fin;
    QLabel* m_erreur;
};

} // namespace zelvan
