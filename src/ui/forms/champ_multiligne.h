#pragma once

#include <QWidget>
#include <functional>

class QPlainTextEdit;

namespace zelvan {

class StyledLabel;

// A text of a few lines with its label above it and the message of its check under it;
// the label is its accessible name. Tab moves on to the next control, as in a one-line field.
class ChampMultiligne : public QWidget {
    Q_OBJECT
public:
    using Regle = std::function<QString(const QString& texte)>;

    explicit ChampMultiligne(int lignes, QWidget* parent = nullptr);

    void setLibelle(const QString& libelle);
    QString libelle() const;
    void setRegle(Regle regle);
    bool valider();
    void setErreur(const QString& message);
    QString erreur() const;
    QString text() const;
    void setText(const QString& texte);
    QPlainTextEdit* editeur() const { return m_edit; }

private:
    StyledLabel* m_libelle;
    QPlainTextEdit* m_edit;
    StyledLabel* m_erreur;
    Regle m_regle;
};

} // namespace zelvan
