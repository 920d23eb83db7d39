#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvan {

// A dialog that shows one record in full: a title, then labelled lines in a scrolling
// column whose values can be selected and copied (long or structured values in a
// monospace block), and one closing button.
class DetailDialog : public QDialog {
    Q_OBJECT
public:
    explicit DetailDialog(const QString& titre, QWidget* parent = nullptr);

    // One labelled line; `bloc` shows the value in a monospace block (JSON, lists).
    void ajouterLigne(const QString& libelle, const QString& valeur, bool bloc = false);
    void setLibelleFermer(const QString& libelle);
    QStringList libelles() const;
    QString valeur(const QString& libelle) const;
    QPushButton* boutonFermer() const { return m_fermer; }

private:
    QLabel* m_titre;
    QVBoxLayout* m_lignes;
    QPushButton* m_fermer;
    QList<QPair<QString, QString>> m_valeurs;
};

} // namespace zelvan
