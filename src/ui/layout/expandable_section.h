#pragma once

#include "ui/layout/card.h"

class QToolButton;
class QVBoxLayout;

namespace zelvan {

// A card with a header line that opens and closes its content; the header is a flat
// button named by its title.
class ExpandableSection : public Card {
    Q_OBJECT
public:
    explicit ExpandableSection(QWidget* parent = nullptr);

    void setTitre(const QString& titre);
    QString titre() const;
    // A secondary line under the header, shown open or closed.
    void setSousTitre(const QString& sousTitre);
    QString sousTitre() const;
    // A widget at the end of the header line (an edit button); owned by the section.
    void ajouterAction(QWidget* action);
    // A widget at the start of the header line (a glyph); owned by the section.
    void setDebut(QWidget* debut);
    void setOuvert(bool ouvert);
    bool ouvert() const { return m_ouvert; }
    QVBoxLayout* contenuSection() const { return m_contenuSection; }
    QToolButton* entete() const { return m_entete; }

signals:
    void ouvertChange(bool ouvert);

private:
    class QHBoxLayout* m_ligneEntete;
    QToolButton* m_entete;
    class QLabel* m_sousTitre;
    QWidget* m_zone;
    QVBoxLayout* m_contenuSection;
    bool m_ouvert = true;
};

} // namespace zelvan
