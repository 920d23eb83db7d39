#pragma once

#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

namespace zelvan {

// A row of exclusive choice chips (a period, a status): exactly one is selected, and a
// tap on a chip selects it and tells its value, also when it was already selected. Each
// chip is a checkable button whose text is its accessible name and whose objectName is
// the row's prefix followed by the value.
class FilterChips : public QWidget {
    Q_OBJECT
public:
    explicit FilterChips(const QString& prefixeObjet, QWidget* parent = nullptr);

    // Replaces the chips (label, value); the selection is kept when its value remains.
    void setOptions(const QList<QPair<QString, QVariant>>& options);
    // Renames the chips in place (a change of language), in the order of the options.
    void setLibelles(const QStringList& libelles);
    void setValeur(const QVariant& valeur);
    QVariant valeur() const { return m_valeur; }
    QPushButton* chip(const QVariant& valeur) const;

signals:
    void valeurChoisie(const QVariant& valeur);

private:
    void majSelection();

    QString m_prefixe;
    QHBoxLayout* m_layout;
    QButtonGroup* m_groupe;
    QList<QPair<QPushButton*, QVariant>> m_chips;
    QVariant m_valeur;
    // The selection is being set by the row itself: no choice to tell.
    bool m_majEnCours = false;
    // The current click already told its choice when its chip became checked.
    bool m_basculeDansClic = false;
};

} // namespace zelvan
