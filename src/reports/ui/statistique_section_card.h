#pragma once

#include "ui/layout/card.h"

class QHBoxLayout;

namespace zelvan {

class StyledLabel;

// A titled card of the statistics pages: the title, an optional subtitle, then `contenu`,
// which the card takes.
class StatistiqueSectionCard : public Card {
    Q_OBJECT
public:
    explicit StatistiqueSectionCard(QWidget* contenu, QWidget* parent = nullptr);

    void setTitres(const QString& titre, const QString& sousTitre = {});
    QString titre() const;
    QString sousTitre() const;
    // A widget at the right of the title (the ranking criterion).
    void setActionTitre(QWidget* action);

private:
    StyledLabel* m_titre;
    StyledLabel* m_sousTitre;
    QHBoxLayout* m_entete;
};

} // namespace zelvan
