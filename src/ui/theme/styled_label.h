#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>

namespace zelvan {

// A text in one of the look's roles (normal, secondary, primary, error) and size. The
// colour is taken again from the palette whenever it changes (theme switch), and it is
// set on the label itself, so that a module page's sheet does not repaint it.
class StyledLabel : public QLabel {
    Q_OBJECT
public:
    enum class Role { Normal, Secondaire, Primaire, Erreur, Fixe };

    explicit StyledLabel(const QString& texte = {}, Role role = Role::Normal, QWidget* parent = nullptr);

    void setRole(Role role);
    Role role() const { return m_role; }
    // A colour that does not follow the theme (a text on the fixed brand background).
    void setCouleurFixe(const QColor& couleur);
    void setTaille(qreal points, QFont::Weight poids = QFont::Normal);
    QColor couleur() const;

protected:
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void appliquer();

    Role m_role;
    QColor m_fixe;
    bool m_enCours = false;
};

} // namespace zelvan
