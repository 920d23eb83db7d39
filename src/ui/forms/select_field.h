#pragma once

#include <QVariant>
#include <QWidget>
#include <functional>

class QComboBox;

namespace zelvan {

class StyledLabel;

// A drop-down with its label above it and the message of its check under it. Starts
// with nothing chosen; the label is its buddy and accessible name.
class SelectField : public QWidget {
    Q_OBJECT
public:
    explicit SelectField(QWidget* parent = nullptr);

    void setLibelle(const QString& libelle);
    QString libelle() const;
    // Replaces the options (text shown, value); keeps the choice when its value remains.
    void setOptions(const QList<QPair<QString, QVariant>>& options);
    void setValeur(const QVariant& valeur);
    QVariant valeur() const;
    int nombreOptions() const;

    // The message shown when nothing is chosen at validation; empty means no check.
    void setMessageObligatoire(const QString& message);
    bool valider();
    void setErreur(const QString& message);
    QString erreur() const;
    QComboBox* comboBox() const { return m_combo; }

signals:
    // The user chose an option (not emitted by setValeur or setOptions).
    void valeurChoisie(const QVariant& valeur);

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void appliquerStyle();

    StyledLabel* m_libelle;
    QComboBox* m_combo;
    StyledLabel* m_erreur;
    QString m_messageObligatoire;
    bool m_miseAJour = false;
    bool m_styleEnCours = false;
    // Polished once: the colours are taken from then on (see event()).
    bool m_poli = false;
};

} // namespace zelvan
