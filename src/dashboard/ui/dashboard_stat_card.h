#pragma once

#include <QColor>
#include <QFrame>
#include <QIcon>
#include <QPointF>
#include <functional>

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;

namespace zelvan {

// One figure of the home page: its title, its icon on a tile of its accent colour and its
// value. With an action it is a button; hovered, it rises and its shadow grows.
class DashboardStatCard : public QFrame {
    Q_OBJECT
    Q_PROPERTY(qreal survol READ survol WRITE setSurvol)
public:
    DashboardStatCard(const QString& titre, const QString& valeur, const QIcon& icone, const QColor& accent,
                      std::function<void()> action = {}, QWidget* parent = nullptr);

    QString titre() const { return m_titreTexte; }
    QString valeur() const { return m_valeurTexte; }
    QColor accent() const { return m_accent; }
    bool tappable() const { return static_cast<bool>(m_action); }
    bool survole() const { return m_survole; }
    qreal survol() const { return m_survol; }
    void setSurvol(qreal t);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animer(bool survole);
    void appliquerTailles();

    QString m_titreTexte;
    QString m_valeurTexte;
    QColor m_accent;
    std::function<void()> m_action;
    bool m_survole = false;
    qreal m_survol = 0;
    bool m_compact = false;
    // The size the tile's icon was last drawn at.
    int m_tailleIcone = 0;
    QFrame* m_corps;
    QLabel* m_titre;
    QLabel* m_tuile;
    QLabel* m_valeur;
    QIcon m_icone;
    // The shadow under the body, drawn by the card itself from a blurred copy kept per size.
    QColor m_couleurOmbre;
    qreal m_flouOmbre = 0;
    QPointF m_decalageOmbre;
    QPropertyAnimation* m_animation;
};

} // namespace zelvan
