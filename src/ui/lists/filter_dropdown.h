#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

class QComboBox;
class QLabel;

namespace zelvan {

// A filter drop-down with its label: first the "all" entry (no filter, an invalid value),
// then the given choices. It shows the filter's value when that value is among its
// choices and the "all" entry otherwise; only a choice of the user is told.
class FilterDropdown : public QWidget {
    Q_OBJECT
public:
    explicit FilterDropdown(QWidget* parent = nullptr);

    void setLibelle(const QString& libelle);
    QString libelle() const;
    // The text of the first entry ("Tous" / "All").
    void setLibelleTous(const QString& libelle);
    void setChoix(const QList<QPair<QString, QVariant>>& choix);
    // Shows `valeur` when it is a choice, the first entry otherwise.
    void setValeur(const QVariant& valeur);
    // The value shown; invalid for the first entry.
    QVariant valeurAffichee() const;
    QComboBox* comboBox() const { return m_combo; }
    // Chooses as the user would (tests, keyboard shortcuts).
    void choisir(const QVariant& valeur);

signals:
    void valeurChoisie(const QVariant& valeur);

private:
    void remplir();

    QLabel* m_libelle;
    QComboBox* m_combo;
    QString m_tous;
    QList<QPair<QString, QVariant>> m_choix;
    QVariant m_valeur;
    bool m_miseAJour = false;
};

} // namespace zelvan
