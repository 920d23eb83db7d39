#pragma once

#include "ui/theme/glyphes.h"

#include <QPushButton>
#include <optional>

class QTimer;

namespace zelvan {

// The button of every page: filled, outlined or text, with rounded corners, an
// optional leading glyph, an optional second line, and a busy state in which a small
// turning indicator takes the glyph's place (or the label's, when asked). Its
// accessible name stays its label, busy or not.
class ZelvanButton : public QPushButton {
    Q_OBJECT
public:
    enum class Genre { Plein, Contour, Texte };

    explicit ZelvanButton(Genre genre, const QString& texte = {}, QWidget* parent = nullptr);

    Genre genre() const { return m_genre; }
    // The look changes in place (the chosen segment of a two-choice selector is filled).
    void setGenre(Genre genre) {
        m_genre = genre;
        update();
    }
    void setIcone(std::optional<Glyphes::Glyphe> icone);
    std::optional<Glyphes::Glyphe> icone() const { return m_icone; }
    // A round badge with a short text in place of the glyph ("FR" on a red disc).
    void setBadge(const QString& texte, const QColor& fond);
    void setSousTitre(const QString& sousTitre);
    QString sousTitre() const { return m_sousTitre; }
    // Busy: the indicator replaces the glyph, or the whole label when `masquerTexte`.
    void setOccupe(bool occupe, bool masquerTexte = false);
    bool occupe() const { return m_occupe; }
    // Colours in place of the palette's (a button on a fixed brand background).
    void setCouleurs(const QColor& accent, const QColor& surAccent = {});

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor accent() const;
    QColor surAccent() const;

    Genre m_genre;
    std::optional<Glyphes::Glyphe> m_icone;
    QString m_sousTitre;
    QString m_badge;
    QColor m_fondBadge;
    bool m_occupe = false;
    bool m_masquerTexte = false;
    bool m_survol = false;
    int m_angle = 0;
    QColor m_accent;
    QColor m_surAccent;
    QTimer* m_timer;
};

} // namespace zelvan
