#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>

class QLabel;

namespace zelvan {

// A small tinted surface with an icon, a label and a value under it (an initial fund, a
// total). Label and value are plain text.
class SummaryTile : public QFrame {
    Q_OBJECT
public:
    SummaryTile(const QIcon& icone, const QString& libelle, const QString& valeur, QWidget* parent = nullptr);

    void setIcone(const QIcon& icone);
    void setLibelle(const QString& libelle);
    void setValeur(const QString& valeur);
    // The accent of the icon and the tint of the surface (the brand blue unless given).
    void setCouleur(const QColor& couleur);
    void setValeurGrasse(bool grasse);

    QString libelle() const;
    QString valeur() const;
    QLabel* labelLibelle() const { return m_libelle; }
    QLabel* labelValeur() const { return m_valeur; }

private:
    void appliquerCouleur();
    void majNomAccessible();

    QLabel* m_icone;
    QLabel* m_libelle;
    QLabel* m_valeur;
    QIcon m_glyphe;
    QColor m_couleur;
};

} // namespace zelvan
