#pragma once

#include <QDate>
#include <QFrame>
#include <optional>

class QToolButton;

namespace zelvan {

class StyledLabel;
class IconView;

// A date of a form shown as a bordered row: a calendar glyph, the label and, under it, the
// date (day/month/year) or "Non renseignée". A click, Space or Enter asks for the picker;
// a clearable field holding a date offers a clear button instead of the chevron.
class ChampDate : public QFrame {
    Q_OBJECT
public:
    explicit ChampDate(bool effacable, QWidget* parent = nullptr);

    void setLibelle(const QString& libelle);
    QString libelle() const;
    void setDate(const std::optional<QDate>& date);
    std::optional<QDate> date() const { return m_date; }
    QString texteAffiche() const;
    // Re-applies the texts that depend on the language ("Non renseignée", the tooltip).
    void retraduire();
    QToolButton* boutonEffacer() const { return m_effacer; }

signals:
    void choixDemande();
    void effacementDemande();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void majAffichage();

    bool m_effacable;
    std::optional<QDate> m_date;
    StyledLabel* m_libelle;
    StyledLabel* m_valeur;
    QToolButton* m_effacer;
    IconView* m_chevron;
};

} // namespace zelvan
