#pragma once

#include <QDate>
#include <QFrame>
#include <optional>

class QCalendarWidget;
class QDialog;
class QToolButton;

namespace zelvan {

class StyledLabel;
class IconView;

// A date of a form shown as a bordered row: a calendar glyph, the label and, under it, the
// date (day/month/year) or "Non renseignée". A click, Space or Enter asks for the picker;
// a clearable field holding a date offers a clear button instead of the chevron ("no date"
// is then a value the user can come back to).
//
// With `activerCalendrier`, the field opens its own calendar pop-up, limited to the range
// of `setPlage`, and sets the day the user validates (emitting `dateChoisie`); otherwise it
// only asks (`choixDemande`) and its page shows a picker of its own.
class ChampDate : public QFrame {
    Q_OBJECT
public:
    explicit ChampDate(bool effacable, QWidget* parent = nullptr);

    void setLibelle(const QString& libelle);
    QString libelle() const;
    void setDate(const std::optional<QDate>& date);
    std::optional<QDate> date() const { return m_date; }
    QString texteAffiche() const;
    // What the field reads without a date, in each language ("Non renseignée" / "Not provided"
    // unless set).
    void setTexteSansDate(const QString& francais, const QString& anglais);
    // Re-applies the texts that depend on the language ("Non renseignée", the tooltip).
    void retraduire();
    QToolButton* boutonEffacer() const { return m_effacer; }

    // The days the pop-up offers, bounds included; an absent bound leaves that side open. A
    // date set outside the range is shown as set.
    void setPlage(const std::optional<QDate>& minimum, const std::optional<QDate>& maximum);
    std::optional<QDate> minimum() const { return m_minimum; }
    std::optional<QDate> maximum() const { return m_maximum; }
    // `titre` heads the pop-up; "Annuler" and "Valider" close it.
    void activerCalendrier(const QString& titre);
    // Opens the pop-up on the current date (kept within the range); the one on screen, or null.
    QDialog* ouvrirCalendrier();
    QDialog* calendrierOuvert() const;
    QCalendarWidget* calendrier() const;

signals:
    void choixDemande();
    void effacementDemande();
    // A day was validated in the field's own pop-up.
    void dateChoisie(const QDate& date);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void majAffichage();

    bool m_effacable;
    bool m_calendrierIntegre = false;
    QString m_titreCalendrier;
    std::optional<QDate> m_minimum;
    std::optional<QDate> m_maximum;
    QDialog* m_popup = nullptr;
    std::optional<QDate> m_date;
    QString m_sansDateFr = QStringLiteral("Non renseignée");
    QString m_sansDateEn = QStringLiteral("Not provided");
    StyledLabel* m_libelle;
    StyledLabel* m_valeur;
    QToolButton* m_effacer;
    IconView* m_chevron;
};

} // namespace zelvan
